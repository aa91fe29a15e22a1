// Blocks held in memory, for tests and fuzzing. Counts what was acquired and released.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "seams/block_source.h"

namespace kovessa {

class MemoryBlockSource : public BlockSource {
 public:
  // Sets block `name` (type "ZEFAFILE" unless another is given).
  void SetBlock(const std::string& name, std::vector<std::uint8_t> bytes,
                const std::string& type = "ZEFAFILE");
  // Sets "BLOCK0", "BLOCK1", ... from a list.
  void SetBlocks(const std::vector<std::vector<std::uint8_t>>& blocks);

  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override;

  int acquireCount = 0;
  int releaseCount = 0;
  std::vector<std::string> acquiredNames;  // every successful Acquire, in order

 private:
  std::map<std::string, std::vector<std::uint8_t>> blocks_;  // key: type + "/" + name
  std::map<std::uint32_t, std::string> open_;
  std::uint32_t nextHandle_ = 1;
};

}  // namespace kovessa
