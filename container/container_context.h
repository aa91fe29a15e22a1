// The container context: the cipher, the open block and the header fields of the container.
//
// One context serves a whole run (the front end owns it). It owns the open block from
// OpenBlock to CloseBlock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/blowfish.h"
#include "seams/block_source.h"

namespace kovessa {

constexpr const char* BLOCK_TYPE = "ZEFAFILE";
constexpr std::size_t BLOCK_SPAN = 0xFF00;  // stream bytes carried by each block (65280)
constexpr std::uint16_t COMPRESSED_FLAG = 0x8000;
constexpr int TITLE_SIZE = 32;        // title of at most 31 bytes and a zero
constexpr int MAX_TITLE_LENGTH = 31;
constexpr int CHECK_BLOCK_LENGTH = 16;
// The table of names (260 bytes per file) must fit in 65535 bytes.
constexpr int MAX_FILE_COUNT = 252;
constexpr int MAX_STORED_NAME_LENGTH = 255;

struct ContainerContext {
  BlowfishContext cipher;
  std::uint32_t blockHandle = 0;            // 0 when no block is open
  const std::uint8_t* blockData = nullptr;  // first byte of the open block
  char title[TITLE_SIZE] = {};
  std::uint16_t keyLength = 0;
  std::uint8_t checkBlock[CHECK_BLOCK_LENGTH + 1] = {};
  std::uint8_t cipherKey[CHECK_BLOCK_LENGTH + 1] = {};
  std::int16_t fileCount = 0;

  // Where the open block came from and how many bytes it really has; every reader is bounded
  // by blockSize, never only by the nominal span.
  BlockSource* blockSource = nullptr;
  std::size_t blockSize = 0;
  // The 16-byte key that scrambles stored names (zero-terminated). Defaults to the build's
  // name key; callers opening containers made with another one set it here.
  const char* nameKey;

  ContainerContext();
};

// Opens block `name` of `type` from `instance`. Returns 1 and holds the block until CloseBlock,
// or returns 0 with no block open. A block still open is closed first.
int OpenBlock(ContainerContext& context, BlockSource& instance, const char* name, const char* type);

// Gives the open block back; does nothing when none is open.
void CloseBlock(ContainerContext& context);

}  // namespace kovessa
