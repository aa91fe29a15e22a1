// Blocks cut from one raw stream file: "BLOCKn" is the n-th piece of BLOCK_SPAN bytes (the last
// one holds the rest). A block beyond the end of the file does not exist, except that an empty
// file still has an empty "BLOCK0". The file is opened once, and only as a regular file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "platform/held_blocks.h"
#include "seams/block_source.h"

namespace kovessa {

class StreamBlockSource : public BlockSource {
 public:
  explicit StreamBlockSource(const std::string& path);
  explicit StreamBlockSource(RegularFile file);
  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override;

 private:
  RegularFile file_;
  HeldBlocks held_;
};

}  // namespace kovessa
