// The data stream read from any place in it, so that several readers can each take the stored
// bytes of their own file at once.
//
// The stream's first bytes lie in "BLOCK0" after the header, the rest BLOCK_SPAN bytes to a
// block in "BLOCK1", "BLOCK2", ... (see block_stream.h). Where a byte lies follows from its
// place alone, so a reader can start anywhere; it meets the same bytes and the same failure at
// the same place as a reader that came from the start, as far as its own bytes go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cipher/blowfish.h"
#include "container/container_context.h"
#include "container/data_source.h"
#include "container/header_cursor.h"
#include "seams/block_source.h"

namespace kovessa {

struct StreamLayout {
  const std::uint8_t* firstBlock = nullptr;  // the bytes of the open "BLOCK0"
  std::size_t firstReadable = 0;             // how many of them can be read (at most BLOCK_SPAN)
  std::size_t dataStart = 0;                 // where the data begins among them
};

// The layout of the stream whose first data byte is at `data`, a cursor over the open
// "BLOCK0" of `context`. The block must stay open while the layout is used.
StreamLayout LayoutOfStream(const ContainerContext& context, const HeaderCursor& data);

// The stream from `offset` (bytes after its first data byte, a multiple of 8) on, deciphered
// with `cipher` or, when `decipher` is false, as stored (for reading through). Blocks after
// the first come from `blocks`, one held at a time.
std::unique_ptr<DataSource> MakeStreamRangeSource(const BlowfishContext& cipher, BlockSource& blocks,
                                                  const StreamLayout& layout, std::uint64_t offset, bool decipher);

}  // namespace kovessa
