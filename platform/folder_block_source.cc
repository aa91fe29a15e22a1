#include "platform/folder_block_source.h"

#include <cstring>
#include <filesystem>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "container/integrity_record.h"
#include "platform/regular_file.h"
#include "text/host_path.h"

namespace kovessa {

FolderBlockSource::FolderBlockSource(std::string folder) : folder_(std::move(folder)) {}

BlockView FolderBlockSource::Acquire(const char* name, const char* type) {
  BlockView view;
  std::uint32_t number = 0;
  // Only block names, and the integrity record's file, are files of the folder; anything else
  // (a path, "..") is no block.
  const bool record = std::strcmp(type, INTEGRITY_RECORD_TYPE) == 0 && std::strcmp(name, INTEGRITY_RECORD_NAME) == 0;
  if (!record && (std::strcmp(type, BLOCK_TYPE) != 0 || !ParseBlockName(name, number))) {
    return view;
  }
  RegularFile file;
  if (file.Open(PathUtf8(Utf8Path(folder_) / (record ? INTEGRITY_RECORD_TYPE : name))) != RegularFileStatus::Ok) {
    return view;
  }
  if (record) {
    const std::uint64_t size = file.Size() < BLOCK_SPAN ? file.Size() : BLOCK_SPAN;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.ReadAt(0, bytes.data(), bytes.size())) return view;
    return held_.Hold(std::move(bytes));
  }
  // The same block asked for again may have its file again; another block may not.
  const auto identity = std::make_pair(file.Device(), file.Inode());
  const auto seen = handedOut_.find(identity);
  if (seen != handedOut_.end() && seen->second != number) {
    return view;
  }
  const std::uint64_t size = file.Size() < BLOCK_SPAN ? file.Size() : BLOCK_SPAN;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!file.ReadAt(0, bytes.data(), bytes.size())) {
    return view;
  }
  handedOut_.emplace(identity, number);
  return held_.Hold(std::move(bytes));
}

void FolderBlockSource::Release(const BlockView& view) { held_.Release(view); }

}  // namespace kovessa
