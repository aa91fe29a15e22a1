/*
 * Reads little-endian integers, texts and raw bytes from the open block without passing its end.
 * StartHeaderCursor sets the bounds, and the reading and skipping functions go through Available
 * before they move position, so after one overrun the later calls leave the cursor where it is.
 */
#include "container/header_cursor.h"

#include <cstring>

#include "container/container_context.h"

namespace kovessa {

HeaderCursor StartHeaderCursor(const ContainerContext& context) {
  HeaderCursor cursor;
  if (context.blockHandle == 0) {
    cursor.overrun = true;
    return cursor;
  }
  std::size_t readable = context.blockSize < BLOCK_SPAN ? context.blockSize : BLOCK_SPAN;
  cursor.position = context.blockData;
  cursor.end = context.blockData + readable;
  return cursor;
}

namespace {

// True when `count` more bytes can be read; otherwise marks the cursor overrun.
bool Available(HeaderCursor& cursor, std::size_t count) {
  // Compares the distance left with count, so no pointer past end is formed. A cursor already
  // overrun refuses even a count of 0.
  if (cursor.overrun || static_cast<std::size_t>(cursor.end - cursor.position) < count) {
    cursor.overrun = true;
    return false;
  }
  return true;
}

}  // namespace

std::uint8_t ReadU8(HeaderCursor& cursor) {
  if (!Available(cursor, 1)) {
    return 0;
  }
  return *cursor.position++;
}

std::uint16_t ReadU16(HeaderCursor& cursor) {
  if (!Available(cursor, 2)) {
    return 0;
  }
  const std::uint8_t* p = cursor.position;
  cursor.position += 2;
  // The bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(HeaderCursor& cursor) {
  if (!Available(cursor, 4)) {
    return 0;
  }
  const std::uint8_t* p = cursor.position;
  cursor.position += 4;
  // Widened before the shift: a top byte of 0x80 or more, shifted by 24 as an int, would not fit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void SkipBytes(HeaderCursor& cursor, std::size_t count) {
  if (Available(cursor, count)) {
    cursor.position += count;
  }
}

void SkipText(HeaderCursor& cursor) {
  std::uint8_t length = ReadU8(cursor);
  // If the length byte could not be read, overrun is set and this moves nothing.
  SkipBytes(cursor, length);
}

void CopyBytes(HeaderCursor& cursor, void* destination, std::size_t count) {
  if (!Available(cursor, count)) {
    return;
  }
  if (count != 0) {
    std::memcpy(destination, cursor.position, count);
  }
  cursor.position += count;
}

std::uint16_t SkipToTitle(HeaderCursor& cursor) {
  SkipText(cursor);
  std::uint16_t flags = ReadU16(cursor);
  SkipText(cursor);
  return flags;
}

}  // namespace kovessa
