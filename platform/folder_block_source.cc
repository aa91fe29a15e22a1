#include "platform/folder_block_source.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "text/host_path.h"

namespace kovessa {

FolderBlockSource::FolderBlockSource(std::string folder) : folder_(std::move(folder)) {}

BlockView FolderBlockSource::Acquire(const char* name, const char* type) {
  BlockView view;
  std::uint32_t number = 0;
  // Only block names are files of the folder; anything else (a path, "..") is no block.
  if (std::strcmp(type, BLOCK_TYPE) != 0 || !ParseBlockName(name, number)) {
    return view;
  }
  std::filesystem::path path = Utf8Path(folder_) / name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return view;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return view;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return view;
  }
  view.handle = nextHandle_++;
  auto& stored = open_[view.handle];
  stored = std::move(bytes);
  view.data = stored.data();
  view.size = stored.size();
  return view;
}

void FolderBlockSource::Release(const BlockView& view) { open_.erase(view.handle); }

}  // namespace kovessa
