#include "executable/executable_block_source.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "container/block_stream.h"
#include "container/container_context.h"

namespace kovessa {

namespace {

// The block number of a block name given in any case of letters ("block2" as "BLOCK2").
bool BlockNumberOf(const std::string& text, std::uint32_t& number) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ParseBlockName(upper.c_str(), number) != 0;
}

bool IsBlockType(const char* type) { return ResourceQueryKey(type) == ResourceQueryKey(BLOCK_TYPE); }

// More block entries than any container has: a stream of 4 GiB, the most a 32-bit size field
// and an executable allow, takes 65794 blocks. Entries beyond this are not indexed (and make the
// tables count as damaged), so that the index stays a few MiB whatever the tables hold.
constexpr std::size_t kMaxIndexedBlocks = 1u << 17;

}  // namespace

ExecutableOpenStatus ExecutableBlockSource::Open(std::unique_ptr<ByteReader> file,
                                                 std::unique_ptr<ExecutableBlockSource>& source) {
  source.reset();
  std::unique_ptr<ExecutableBlockSource> made(new ExecutableBlockSource());
  std::vector<Block> blocks;
  std::uint32_t order = 0;
  bool tooMany = false;
  auto keepBlocks = [&](const ResourceEntry& entry) {
    std::uint32_t number = 0;
    if (!ResourceIdMatches(entry.type, BLOCK_TYPE) || entry.name.numeric || !BlockNumberOf(entry.name.text, number)) {
      ++order;
      return;
    }
    if (blocks.size() >= kMaxIndexedBlocks) {
      tooMany = true;
      return;
    }
    Block block;
    block.number = number;
    block.order = order++;
    block.offset = entry.location.offset;
    block.readSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.location.size, BLOCK_SPAN));
    blocks.push_back(block);
  };
  const PeHeaderStatus peStatus = ReadPeImage(*file, made->pe_);
  if (peStatus == PeHeaderStatus::Ok) {
    made->format_ = made->pe_.pe32Plus ? ExecutableFormat::Pe32Plus : ExecutableFormat::Pe32;
    made->resourceStatus_ = ListPeResources(*file, made->pe_, keepBlocks);
  } else if (peStatus == PeHeaderStatus::Damaged) {
    return ExecutableOpenStatus::Damaged;
  } else {
    const NeHeaderStatus neStatus = ReadNeImage(*file, made->ne_);
    if (neStatus == NeHeaderStatus::NotNe) return ExecutableOpenStatus::NotExecutable;
    if (neStatus == NeHeaderStatus::Damaged) return ExecutableOpenStatus::Damaged;
    made->format_ = ExecutableFormat::Ne;
    made->resourceStatus_ = ListNeResources(*file, made->ne_, keepBlocks);
  }
  if (tooMany) made->resourceStatus_ = ResourceStatus::Damaged;
  made->IndexBlocks(blocks);
  made->file_ = std::move(file);
  source = std::move(made);
  return ExecutableOpenStatus::Ok;
}

void ExecutableBlockSource::IndexBlocks(std::vector<Block>& blocks) {
  // One block per number, the first in the tables (as the loader takes the first language).
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
    return a.number != b.number ? a.number < b.number : a.order < b.order;
  });
  blocks.erase(std::unique(blocks.begin(), blocks.end(),
                           [](const Block& a, const Block& b) { return a.number == b.number; }),
               blocks.end());
  // Overlaps, in one pass in the order of the file: a block that begins before the furthest end
  // seen so far overlaps the block of that end, and both are marked.
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.offset < b.offset; });
  Block* furthest = nullptr;
  for (Block& block : blocks) {
    if (block.readSize == 0) continue;
    if (furthest != nullptr && block.offset < furthest->offset + furthest->readSize) {
      block.shared = true;
      furthest->shared = true;
    }
    if (furthest == nullptr || block.offset + block.readSize > furthest->offset + furthest->readSize) {
      furthest = &block;
    }
  }
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.number < b.number; });
  blocks.shrink_to_fit();
  blocks_ = std::move(blocks);
}

const ExecutableBlockSource::Block* ExecutableBlockSource::FindBlock(const char* name, const char* type) const {
  std::uint32_t number = 0;
  if (!IsBlockType(type) || !BlockNumberOf(name, number)) return nullptr;
  auto found = std::lower_bound(blocks_.begin(), blocks_.end(), number,
                                [](const Block& block, std::uint32_t n) { return block.number < n; });
  return (found != blocks_.end() && found->number == number) ? &*found : nullptr;
}

bool ExecutableBlockSource::FindOther(const char* name, const char* type, ResourceLocation& location) {
  const ResourceStatus status = format_ == ExecutableFormat::Ne ? FindNeResource(*file_, ne_, type, name, location)
                                                                : FindPeResource(*file_, pe_, type, name, location);
  return status == ResourceStatus::Ok;
}

bool ExecutableBlockSource::Contains(const char* name, const char* type) {
  if (FindBlock(name, type) != nullptr) return true;
  std::uint32_t number = 0;
  if (IsBlockType(type) && BlockNumberOf(name, number)) return false;
  ResourceLocation location;
  return FindOther(name, type, location);
}

bool ExecutableBlockSource::SharesData(const char* name) const {
  const Block* block = FindBlock(name, BLOCK_TYPE);
  return block != nullptr && block->shared;
}

bool ExecutableBlockSource::FirstSharedBlock(std::uint32_t& number) const {
  for (const Block& block : blocks_) {
    if (block.shared) {
      number = block.number;
      return true;
    }
  }
  return false;
}

BlockView ExecutableBlockSource::Acquire(const char* name, const char* type) {
  BlockView view;
  std::uint64_t offset = 0;
  std::size_t size = 0;
  std::uint32_t number = 0;
  if (const Block* block = FindBlock(name, type)) {
    if (block->shared) return view;
    offset = block->offset;
    size = block->readSize;
  } else if (IsBlockType(type) && BlockNumberOf(name, number)) {
    return view;
  } else {
    ResourceLocation location;
    if (!FindOther(name, type, location)) return view;
    offset = location.offset;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(location.size, BLOCK_SPAN));
  }
  // The location was checked against the file when the tables were read, so the buffer never
  // exceeds what the file holds, and never BLOCK_SPAN.
  std::vector<std::uint8_t> bytes(size);
  if (!file_->Read(offset, bytes.data(), bytes.size())) return view;
  return held_.Hold(std::move(bytes));
}

void ExecutableBlockSource::Release(const BlockView& view) { held_.Release(view); }

const char* ExecutableFormatName(ExecutableFormat format) {
  switch (format) {
    case ExecutableFormat::Pe32: return "PE32 executable";
    case ExecutableFormat::Pe32Plus: return "PE32+ executable";
    case ExecutableFormat::Ne: return "NE executable";
  }
  return "executable";
}

}  // namespace kovessa
