/*
 * Finds a bitmap resource by name, checks its size against its own header, then either turns its
 * colour table into a logical palette or stretches its pixels over a window. Both routes start at
 * LockPicture, which returns a pointer into the resource with its byte count, so that later reads
 * can be bounded. The palette comes from "LOCKED" alone; the caller keeps it and hands it to
 * PaintPicture whichever picture is named.
 */
#include "shell/pictures.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace kovessa {

namespace {

struct LockedPicture {
  const std::uint8_t* data = nullptr;
  DWORD size = 0;
};

// A resource that is not found or not loaded gives null data and size 0, which both callers test.
// The bytes stay part of the module, so nobody frees them.
LockedPicture LockPicture(HINSTANCE instance, const wchar_t* name) {
  LockedPicture picture;
  HRSRC found = FindResourceW(instance, name, reinterpret_cast<LPCWSTR>(RT_BITMAP));
  if (found == nullptr) {
    return picture;
  }
  HGLOBAL loaded = LoadResource(instance, found);
  if (loaded == nullptr) {
    return picture;
  }
  picture.data = static_cast<const std::uint8_t*>(LockResource(loaded));
  picture.size = SizeofResource(instance, found);
  return picture;
}

}  // namespace

HPALETTE BuildPicturePalette(HINSTANCE instance) {
  LockedPicture picture = LockPicture(instance, L"LOCKED");
  // This test comes first because picture.size - COLOUR_TABLE_BYTES below is unsigned: a smaller
  // resource would wrap it and let a huge biSize through.
  if (picture.data == nullptr || picture.size < sizeof(BITMAPINFOHEADER) + COLOUR_TABLE_BYTES) {
    return nullptr;
  }
  BITMAPINFOHEADER header;
  std::memcpy(&header, picture.data, sizeof header);
  if (header.biSize < sizeof header || header.biSize > picture.size - COLOUR_TABLE_BYTES) {
    return nullptr;
  }
  const std::uint8_t* table = picture.data + header.biSize;
  // Room for 257 entries, as LOGPALETTE declares one entry itself.
  auto buffer = std::make_unique<std::uint8_t[]>(1032);
  LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(buffer.get());
  palette->palVersion = 0x300;
  palette->palNumEntries = PALETTE_ENTRIES;
  for (int i = 0; i < PALETTE_ENTRIES; ++i) {
    const std::uint8_t* quad = table + 4 * i;  // blue, green, red, reserved
    palette->palPalEntry[i].peRed = quad[2];
    palette->palPalEntry[i].peGreen = quad[1];
    palette->palPalEntry[i].peBlue = quad[0];
    palette->palPalEntry[i].peFlags = 0;
  }
  return CreatePalette(palette);
}

void PaintPicture(HWND window, HINSTANCE instance, const wchar_t* name, HPALETTE palette) {
  PAINTSTRUCT paint;
  // BeginPaint and EndPaint run even when no picture can be drawn; otherwise the update region
  // would stay invalid and WM_PAINT would keep coming.
  HDC dc = BeginPaint(window, &paint);
  HPALETTE previous = nullptr;
  if (palette != nullptr) {
    previous = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  RECT client;
  GetClientRect(window, &client);
  LockedPicture picture = LockPicture(instance, name);
  if (picture.data != nullptr && picture.size >= sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, picture.data, sizeof header);
    // Only the low 16 bits count, read as signed: 40000 becomes -25536, and the picture is not
    // drawn.
    const int width = static_cast<std::int16_t>(header.biWidth & 0xFFFF);
    const int height = static_cast<std::int16_t>(header.biHeight & 0xFFFF);
    const std::uint64_t bitsOffset = static_cast<std::uint64_t>(header.biSize) + COLOUR_TABLE_BYTES;
    // Rows are padded to 4 bytes: a width of 250 gives (2000 + 31) / 32 = 63 units, so 252 bytes.
    // The 64-bit sums cannot overflow with these ranges.
    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width > 0 ? width : 0) * 8 + 31) / 32) * 4;
    const std::uint64_t needed = bitsOffset + rowBytes * static_cast<std::uint64_t>(height > 0 ? height : 0);
    // Only an 8-bit picture whose pixels lie wholly inside the resource is drawn.
    if (header.biBitCount == 8 && width > 0 && height > 0 && needed <= picture.size) {
      StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, width, height, picture.data + bitsOffset,
                    reinterpret_cast<const BITMAPINFO*>(picture.data), DIB_RGB_COLORS, SRCCOPY);
    }
  }
  if (previous != nullptr) {
    SelectPalette(dc, previous, FALSE);
  }
  EndPaint(window, &paint);
}

}  // namespace kovessa
