// Reading the container header: a cursor over the open block and little-endian readers.
//
// Contract: a cursor never reads at or beyond its `end` (the real size of the open block, at
// most BLOCK_SPAN). A read that would pass `end` reads nothing, yields 0 and sets `overrun`,
// which stays set; callers test it once after a run of reads and report the container damaged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa {

struct ContainerContext;

struct HeaderCursor {
  const std::uint8_t* position = nullptr;  // next unread byte
  const std::uint8_t* end = nullptr;       // one past the last readable byte
  bool overrun = false;
};

// A cursor at the first byte of the open block (an empty, overrun cursor when none is open).
HeaderCursor StartHeaderCursor(const ContainerContext& context);

std::uint8_t ReadU8(HeaderCursor& cursor);
std::uint16_t ReadU16(HeaderCursor& cursor);
std::uint32_t ReadU32(HeaderCursor& cursor);
void SkipBytes(HeaderCursor& cursor, std::size_t count);
// Skips a text: its length byte and that many bytes.
void SkipText(HeaderCursor& cursor);
// Copies `count` bytes to `destination`; on overrun copies nothing.
void CopyBytes(HeaderCursor& cursor, void* destination, std::size_t count);

// Skips the banner, reads the flags word, skips the description: the part of the header that
// every reader passes before the title. Returns the flags word.
std::uint16_t SkipToTitle(HeaderCursor& cursor);

}  // namespace kovessa
