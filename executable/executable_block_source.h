// Blocks held as resources of a Windows executable (PE32, PE32+ or 16-bit NE), read from the
// file without running it. The resource tables are read once when the source is opened, and
// only the container's blocks ("ZEFAFILE"/"BLOCKn") are kept, in a compact index: however large
// the tables, the source holds a few bytes per block. Other resources are looked up in the file
// when asked for. Each Acquire reads just the asked-for bytes, and at most BLOCK_SPAN of them,
// since no reader looks further into a block.
//
// Blocks whose bytes overlap in the file (resources that share one piece of data) are refused:
// a container's blocks are consecutive pieces of one stream, so shared data can only make a
// small file yield more than it holds.
//
// Acquire and Release may be called from several threads at once where the file's reads at an
// offset may (pread on POSIX).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "executable/ne_resources.h"
#include "executable/pe_resources.h"
#include "executable/resource_reader.h"
#include "platform/held_blocks.h"
#include "seams/block_source.h"

namespace kovessa {

enum class ExecutableFormat { Pe32, Pe32Plus, Ne };

enum class ExecutableOpenStatus {
  Ok = 0,
  NotExecutable,  // neither a PE nor an NE image
  Damaged,        // a PE or NE signature, but headers that run past the end of the file
};

class ExecutableBlockSource : public BlockSource {
 public:
  // Reads the headers and the resource tables of `file`. On Ok, `source` is set. Damage inside
  // the resource tables does not fail the opening: the intact resources stay usable, and
  // resourceStatus() says Damaged.
  static ExecutableOpenStatus Open(std::unique_ptr<ByteReader> file, std::unique_ptr<ExecutableBlockSource>& source);

  ExecutableFormat format() const { return format_; }
  ResourceStatus resourceStatus() const { return resourceStatus_; }
  // Whether Acquire(name, type) would find a resource, without reading it (a block that shares
  // its data with another is found here, but refused by Acquire).
  bool Contains(const char* name, const char* type);
  // Whether block `name` ("BLOCKn") shares bytes of the file with another block.
  bool SharesData(const char* name) const;
  // The lowest-numbered block that shares bytes with another; false when none does.
  bool FirstSharedBlock(std::uint32_t& number) const;

  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override;

 private:
  // A container block of the index: where its readable bytes lie (at most BLOCK_SPAN of them).
  struct Block {
    std::uint32_t number = 0;
    std::uint32_t order = 0;  // place in the tables: the first of equal numbers counts
    std::uint64_t offset = 0;
    std::uint32_t readSize = 0;
    bool shared = false;
  };

  ExecutableBlockSource() = default;
  void IndexBlocks(std::vector<Block>& blocks);
  const Block* FindBlock(const char* name, const char* type) const;
  bool FindOther(const char* name, const char* type, ResourceLocation& location);

  std::unique_ptr<ByteReader> file_;
  ExecutableFormat format_ = ExecutableFormat::Pe32;
  ResourceStatus resourceStatus_ = ResourceStatus::Ok;
  PeImage pe_;
  NeImage ne_;
  std::vector<Block> blocks_;  // by number
  HeldBlocks held_;
};

const char* ExecutableFormatName(ExecutableFormat format);

}  // namespace kovessa
