// The pictures "LOCKED", "OPEN" and "COMBO": 8-bit device-independent bitmaps with a colour
// table of 256 entries right behind their 40-byte header.
#pragma once

#include "platform/win32_windows.h"

namespace kovessa {

constexpr int PALETTE_ENTRIES = 220;
constexpr int COLOUR_TABLE_BYTES = 256 * 4;

// The logical palette of the first 220 colours of "LOCKED"; null when the picture is missing.
HPALETTE BuildPicturePalette(HINSTANCE instance);

// Paints picture `name` over the whole client area of `window` (the body of WM_PAINT): the
// palette as a foreground palette, the bits stretched straight from the locked resource.
void PaintPicture(HWND window, HINSTANCE instance, const wchar_t* name, HPALETTE palette);

}  // namespace kovessa
