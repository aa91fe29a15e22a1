#include "shell/file_list.h"

#include "shell/shell_state.h"

namespace kovessa {

namespace {

constexpr WPARAM FILE_LIST_EXTENT = 700;
// Room beside the widest entry, so that its last character is not cut at the edge.
constexpr int LIST_EXTENT_MARGIN = 8;

LRESULT listExtent = 0;
// Measures the entries in the list's font. A memory device context of its own, made once: the
// list's own one would be fetched from the window system for every entry.
HDC measuring = nullptr;
HGDIOBJ measuredFont = nullptr;
// Set while additions wait to be drawn: the list box's redraw is off and the timer runs.
bool drawHeld = false;

// Turns the list box's redraw off until DrawFileList, which the timer calls at the latest.
void HoldDrawing(HWND list) {
  if (drawHeld) {
    return;
  }
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  drawHeld = true;
  SetTimer(mainWindow.window, FILE_LIST_DRAW_TIMER, FILE_LIST_DRAW_INTERVAL, nullptr);
}

// The device context that measures entries in the font `list` shows them in, or null.
HDC MeasuringContext(HWND list) {
  if (measuring == nullptr) {
    measuring = CreateCompatibleDC(nullptr);
    if (measuring == nullptr) {
      return nullptr;
    }
    measuredFont = SelectObject(measuring, GetStockObject(SYSTEM_FONT));
  }
  auto* font = reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0));
  SelectObject(measuring, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  return measuring;
}

}  // namespace

void ResetFileList() {
  if (mainWindow.fileList == nullptr) {
    return;
  }
  SendMessageW(mainWindow.fileList, LB_RESETCONTENT, 0, 0);
  listExtent = FILE_LIST_EXTENT;
  SendMessageW(mainWindow.fileList, LB_SETHORIZONTALEXTENT, FILE_LIST_EXTENT, 0);
}

void AddFileListEntry(const wchar_t* text) {
  HWND list = mainWindow.fileList;
  if (list == nullptr) {
    return;
  }
  HoldDrawing(list);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // The horizontal scroll reaches the end of the longest entry.
  SIZE size = {};
  if (HDC device = MeasuringContext(list)) {
    GetTextExtentPoint32W(device, text, lstrlenW(text), &size);
  }
  if (size.cx + LIST_EXTENT_MARGIN > listExtent) {
    listExtent = size.cx + LIST_EXTENT_MARGIN;
    SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(listExtent), 0);
  }
}

void DrawFileList() {
  if (!drawHeld) {
    return;
  }
  KillTimer(mainWindow.window, FILE_LIST_DRAW_TIMER);
  drawHeld = false;
  if (mainWindow.fileList != nullptr) {
    // Turning the redraw back on brings the scroll bars up to date; the entries are painted
    // with the next paint.
    SendMessageW(mainWindow.fileList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(mainWindow.fileList, nullptr, TRUE);
  }
}

void ForgetFileList() {
  if (drawHeld) {
    KillTimer(mainWindow.window, FILE_LIST_DRAW_TIMER);
    drawHeld = false;
  }
  if (measuring != nullptr) {
    // The font goes with the window that owns it; the context holds none of it any more.
    SelectObject(measuring, measuredFont);
    DeleteDC(measuring);
    measuring = nullptr;
  }
}

}  // namespace kovessa
