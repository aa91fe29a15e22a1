// The file list over the opened vault: the written files, then their final names as the rename
// program reports them. Entries come in runs (one per written file, one per report), and a
// list box that redraws after each addition is slow where the scroll bars are drawn anew every
// time (under Wine, themed, a few milliseconds each): while entries come, the list is drawn at
// most every FILE_LIST_DRAW_INTERVAL milliseconds, and at once where a run ends.
#pragma once

#include "platform/win32_windows.h"

namespace kovessa {

constexpr UINT FILE_LIST_DRAW_INTERVAL = 200;
// The main window's timer that draws the list once entries have waited for it.
constexpr UINT_PTR FILE_LIST_DRAW_TIMER = 1;

// Empties the file list / adds an entry to it; its horizontal scroll always reaches the end of
// the longest entry. An addition is drawn within FILE_LIST_DRAW_INTERVAL milliseconds.
void ResetFileList();
void AddFileListEntry(const wchar_t* text);

// Draws every entry added so far now: where a run of entries ends, and before anything is
// shown over the list.
void DrawFileList();

// Forgets the list box before it is destroyed, or its font (a new one starts drawn, with no
// timer running).
void ForgetFileList();

}  // namespace kovessa
