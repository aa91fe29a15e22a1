// Blocks as files in a folder: one file per block, named "BLOCK0", "BLOCK1", ... (the type is
// not part of the file name). On Acquire a block file's first BLOCK_SPAN bytes are read into
// memory (no reader looks further); a block file that is no regular file (a FIFO, a device) is
// no block, and one that is the same file as a block already handed out (a second link to it)
// is refused, so that a folder yields no more than its files hold. The integrity record, when
// the folder carries one, is the file "INTEGRITY".
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/held_blocks.h"
#include "seams/block_source.h"

namespace kovessa {

class FolderBlockSource : public BlockSource {
 public:
  explicit FolderBlockSource(std::string folder);
  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override;

 private:
  std::string folder_;
  HeldBlocks held_;
  // Device and inode of every block file handed out, with the block number that had it.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> handedOut_;
};

}  // namespace kovessa
