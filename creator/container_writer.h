// Writing containers: the header, the check block, the enciphered (optionally compressed) data,
// and the cut into blocks of BLOCK_SPAN bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_block_source.h"

namespace kovessa {

struct ContainerFile {
  std::string name;  // plain stored name, code page 932 bytes, at most 255
  std::vector<std::uint8_t> data;
  // In a compressed container: `data` is already the stored LZSS stream (tests of damaged
  // streams use it).
  bool storedAsGiven = false;
};

struct ContainerRecipe {
  std::string banner = "Kovessa container";
  std::uint16_t flags = 0;  // COMPRESSED_FLAG: every file is LZSS-encoded before enciphering
  std::string description;
  std::string title = "Kovessa";
  std::string key;  // the typed text; padded to 16 bytes with blanks
  std::uint16_t keyLength = 16;
  std::uint16_t reservedWord = 0;
  std::string nameKey;  // empty: the build's name key
  std::vector<ContainerFile> files;
};

// The whole container stream: header followed by the data of every file.
std::vector<std::uint8_t> WriteContainerStream(const ContainerRecipe& recipe);

// Cuts a stream into blocks of BLOCK_SPAN bytes (the last holds the rest; an empty stream
// gives one empty block).
std::vector<std::vector<std::uint8_t>> CutIntoBlocks(const std::vector<std::uint8_t>& stream);

// The stream as "ZEFAFILE" blocks "BLOCK0", "BLOCK1", ... in memory.
MemoryBlockSource MakeContainerBlocks(const ContainerRecipe& recipe);

}  // namespace kovessa
