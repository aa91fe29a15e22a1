// Blocks as files in a folder: one file per block, named "BLOCK0", "BLOCK1", ... (the type is
// not part of the file name). A block's bytes are read into memory on Acquire.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "seams/block_source.h"

namespace kovessa {

class FolderBlockSource : public BlockSource {
 public:
  explicit FolderBlockSource(std::string folder);
  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override;

 private:
  std::string folder_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> open_;
  std::uint32_t nextHandle_ = 1;
};

}  // namespace kovessa
