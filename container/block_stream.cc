/*
 * Reads the data stream across block borders and converts between block numbers and block names.
 * Both readers go through PrepareNextByte, which leaves the cursor on a readable byte or reports
 * why there is none. The stream position is shared between the caller's cursor, its block number
 * and the block open in the context, so the three must be passed together from call to call.
 */
#include "container/block_stream.h"

#include <cstdio>
#include <cstring>

#include "container/container_context.h"
#include "container/header_cursor.h"

namespace kovessa {

void FormatBlockName(std::uint32_t blockNumber, char* buffer) {
  // The longest name fits exactly: 5 letters, 10 digits for 4294967295 and the closing zero make
  // 16 bytes.
  std::snprintf(buffer, 16, "BLOCK%lu", static_cast<unsigned long>(blockNumber));
}

int ParseBlockName(const char* name, std::uint32_t& blockNumber) {
  if (std::strncmp(name, "BLOCK", 5) != 0) {
    return 0;
  }
  const char* digits = name + 5;
  std::size_t count = std::strlen(digits);
  // Ten digits at most keep the 64-bit sum below from overflowing. "BLOCK0" passes, while "BLOCK"
  // and "BLOCK07" do not.
  if (count == 0 || count > 10 || (digits[0] == '0' && count > 1)) {
    return 0;
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (digits[i] < '0' || digits[i] > '9') {
      return 0;
    }
    value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  }
  // Ten digits can still exceed 32 bits: 4294967296 is refused here. blockNumber is left untouched
  // on every refusal.
  if (value > 0xFFFFFFFFu) {
    return 0;
  }
  blockNumber = static_cast<std::uint32_t>(value);
  return 1;
}

namespace {

// Makes the cursor ready for the next byte: switches blocks at BLOCK_SPAN and checks that the
// open block really has a byte there.
StreamStatus PrepareNextByte(ContainerContext& context, BlockSource& instance, HeaderCursor& cursor,
                             std::uint32_t& blockNumber) {
  if (context.blockHandle == 0) {
    return StreamStatus::MissingBlock;
  }
  if (cursor.overrun) {
    return StreamStatus::Damaged;
  }
  if (static_cast<std::size_t>(cursor.position - context.blockData) >= BLOCK_SPAN) {
    // If the next block cannot be opened, none stays open, so a later call stops at the handle
    // check above.
    CloseBlock(context);
    ++blockNumber;
    char name[16];
    FormatBlockName(blockNumber, name);
    if (!OpenBlock(context, instance, name, BLOCK_TYPE)) {
      return StreamStatus::MissingBlock;
    }
    // The old cursor points into the block just given back and must not be used again.
    cursor = StartHeaderCursor(context);
  }
  if (cursor.position >= cursor.end) {
    return StreamStatus::Damaged;
  }
  return StreamStatus::Ok;
}

}  // namespace

StreamStatus ReadStreamByte(ContainerContext& context, BlockSource& instance, HeaderCursor& cursor,
                            std::uint32_t& blockNumber, std::uint8_t& byte) {
  StreamStatus status = PrepareNextByte(context, instance, cursor, blockNumber);
  if (status != StreamStatus::Ok) {
    return status;
  }
  byte = *cursor.position++;
  return StreamStatus::Ok;
}

StreamStatus ReadStreamBytes(ContainerContext& context, BlockSource& instance, HeaderCursor& cursor,
                             std::uint32_t& blockNumber, std::uint8_t* destination, std::size_t count,
                             std::size_t* copied) {
  const std::uint8_t* const first = destination;
  while (count > 0) {
    StreamStatus status = PrepareNextByte(context, instance, cursor, blockNumber);
    if (status != StreamStatus::Ok) {
      if (copied != nullptr) *copied = static_cast<std::size_t>(destination - first);
      return status;
    }
    // At least one byte is left here, so each round makes progress. With 40 bytes left and 100
    // wanted, 40 are copied and the next round switches blocks or fails.
    std::size_t run = static_cast<std::size_t>(cursor.end - cursor.position);
    if (run > count) {
      run = count;
    }
    std::memcpy(destination, cursor.position, run);
    cursor.position += run;
    destination += run;
    count -= run;
  }
  if (copied != nullptr) *copied = static_cast<std::size_t>(destination - first);
  return StreamStatus::Ok;
}

}  // namespace kovessa
