// Message boxes and texts from the string table.
#pragma once

#include "platform/win32_windows.h"

#include <cstddef>

namespace kovessa {

constexpr std::size_t STRING_BUFFER_SIZE = 128;

// Loads string `id` of `instance` as code page 932 into `buffer` (`size` bytes), cut to whole
// characters when it does not fit; an id without a text gives "". Returns the length in bytes.
int LoadCp932String(HINSTANCE instance, UINT id, char* buffer, std::size_t size);

// MessageBoxW with code page 932 text and caption.
int Cp932MessageBox(HWND owner, const char* text, const char* caption, UINT style);

// The message box of the string table: text `textId` and caption `captionId` (128-byte
// buffers each) of the instance that owns `window`. Returns MessageBox's result.
int StringMessageBox(HWND window, UINT textId, UINT captionId, UINT style);

}  // namespace kovessa
