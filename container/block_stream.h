// The data stream behind the header, which passes from block to block.
//
// Each block carries BLOCK_SPAN stream bytes. Before every byte, a cursor standing at position
// BLOCK_SPAN or beyond in its block closes it and opens the next one ("BLOCK1", "BLOCK2", ...).
// Only the position decides the switch; the real size of a block only bounds the reading: a
// stream that runs past the real end of a block fails instead of reading outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovessa {

struct ContainerContext;
class BlockSource;
struct HeaderCursor;

// "BLOCK" and the number in decimal without leading zeros. `buffer` holds at least 16 bytes.
void FormatBlockName(std::uint32_t blockNumber, char* buffer);

// Parses "BLOCK<decimal>" (digits only, no leading zeros except "BLOCK0"). Returns 1 and the
// number, or 0 when `name` is not such a name.
int ParseBlockName(const char* name, std::uint32_t& blockNumber);

enum class StreamStatus {
  Ok = 0,
  MissingBlock,  // the next block does not exist or cannot be opened; no block is open now
  Damaged,       // the stream runs past the real end of the open block
};

// Reads the next data byte into `byte`; the cursor and blockNumber are the stream position.
StreamStatus ReadStreamByte(ContainerContext& context, BlockSource& instance, HeaderCursor& cursor,
                            std::uint32_t& blockNumber, std::uint8_t& byte);

// The same as `count` calls of ReadStreamByte, copying whole runs at a time. On failure the
// bytes before the failing one have been read; `copied`, when given, receives their number.
StreamStatus ReadStreamBytes(ContainerContext& context, BlockSource& instance, HeaderCursor& cursor,
                             std::uint32_t& blockNumber, std::uint8_t* destination, std::size_t count,
                             std::size_t* copied = nullptr);

}  // namespace kovessa
