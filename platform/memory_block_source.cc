#include "platform/memory_block_source.h"

#include <string>

#include "container/block_stream.h"

namespace kovessa {

void MemoryBlockSource::SetBlock(const std::string& name, std::vector<std::uint8_t> bytes,
                                 const std::string& type) {
  blocks_[type + "/" + name] = std::move(bytes);
}

void MemoryBlockSource::SetBlocks(const std::vector<std::vector<std::uint8_t>>& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    char name[16];
    FormatBlockName(static_cast<std::uint32_t>(i), name);
    SetBlock(name, blocks[i]);
  }
}

BlockView MemoryBlockSource::Acquire(const char* name, const char* type) {
  BlockView view;
  auto found = blocks_.find(std::string(type) + "/" + name);
  if (found == blocks_.end()) {
    return view;
  }
  view.data = found->second.data();
  view.size = found->second.size();
  view.handle = nextHandle_++;
  open_[view.handle] = name;
  ++acquireCount;
  acquiredNames.push_back(name);
  return view;
}

void MemoryBlockSource::Release(const BlockView& view) {
  if (open_.erase(view.handle) != 0) {
    ++releaseCount;
  }
}

}  // namespace kovessa
