#include "executable/executable_block_source.h"

#include <cstddef>
#include <limits>

#include "executable/ne_resources.h"
#include "executable/pe_resources.h"

namespace kovessa {

ExecutableOpenStatus ExecutableBlockSource::Open(std::unique_ptr<ByteReader> file,
                                                 std::unique_ptr<ExecutableBlockSource>& source) {
  source.reset();
  std::unique_ptr<ExecutableBlockSource> made(new ExecutableBlockSource());
  PeImage pe;
  NeImage ne;
  const PeHeaderStatus peStatus = ReadPeImage(*file, pe);
  if (peStatus == PeHeaderStatus::Ok) {
    made->format_ = pe.pe32Plus ? ExecutableFormat::Pe32Plus : ExecutableFormat::Pe32;
    made->resourceStatus_ = ListPeResources(*file, pe, made->resources_);
  } else if (peStatus == PeHeaderStatus::Damaged) {
    return ExecutableOpenStatus::Damaged;
  } else {
    const NeHeaderStatus neStatus = ReadNeImage(*file, ne);
    if (neStatus == NeHeaderStatus::NotNe) return ExecutableOpenStatus::NotExecutable;
    if (neStatus == NeHeaderStatus::Damaged) return ExecutableOpenStatus::Damaged;
    made->format_ = ExecutableFormat::Ne;
    made->resourceStatus_ = ListNeResources(*file, ne, made->resources_);
  }
  for (const ResourceEntry& entry : made->resources_) {
    made->index_.emplace(ResourceIdKey(entry.type) + "/" + ResourceIdKey(entry.name), entry.location);
  }
  made->file_ = std::move(file);
  source = std::move(made);
  return ExecutableOpenStatus::Ok;
}

const ResourceLocation* ExecutableBlockSource::Find(const char* name, const char* type) const {
  auto found = index_.find(ResourceQueryKey(type) + "/" + ResourceQueryKey(name));
  return found == index_.end() ? nullptr : &found->second;
}

bool ExecutableBlockSource::Contains(const char* name, const char* type) const {
  return Find(name, type) != nullptr;
}

BlockView ExecutableBlockSource::Acquire(const char* name, const char* type) {
  BlockView view;
  const ResourceLocation* location = Find(name, type);
  if (location == nullptr || location->size > std::numeric_limits<std::size_t>::max()) return view;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(location->size));
  if (!file_->Read(location->offset, bytes.data(), bytes.size())) return view;
  view.handle = nextHandle_++;
  auto& stored = open_[view.handle];
  stored = std::move(bytes);
  view.data = stored.data();
  view.size = stored.size();
  return view;
}

void ExecutableBlockSource::Release(const BlockView& view) { open_.erase(view.handle); }

const char* ExecutableFormatName(ExecutableFormat format) {
  switch (format) {
    case ExecutableFormat::Pe32: return "PE32 executable";
    case ExecutableFormat::Pe32Plus: return "PE32+ executable";
    case ExecutableFormat::Ne: return "NE executable";
  }
  return "executable";
}

}  // namespace kovessa
