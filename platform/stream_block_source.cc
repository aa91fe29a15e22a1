#include "platform/stream_block_source.h"

#include <cstring>
#include <fstream>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "text/host_path.h"

namespace kovessa {

StreamBlockSource::StreamBlockSource(std::string path) : path_(std::move(path)) {}

BlockView StreamBlockSource::Acquire(const char* name, const char* type) {
  BlockView view;
  std::uint32_t number = 0;
  if (std::strcmp(type, BLOCK_TYPE) != 0 || !ParseBlockName(name, number)) {
    return view;
  }
  std::ifstream in(Utf8Path(path_), std::ios::binary | std::ios::ate);
  if (!in) {
    return view;
  }
  const std::streamoff fileSize = in.tellg();
  const std::uint64_t start = static_cast<std::uint64_t>(number) * BLOCK_SPAN;
  if (fileSize < 0 || (start >= static_cast<std::uint64_t>(fileSize) && number != 0)) {
    return view;
  }
  std::uint64_t length = static_cast<std::uint64_t>(fileSize) > start
                             ? static_cast<std::uint64_t>(fileSize) - start
                             : 0;
  if (length > BLOCK_SPAN) {
    length = BLOCK_SPAN;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  in.seekg(static_cast<std::streamoff>(start));
  if (length != 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) {
    return view;
  }
  view.handle = nextHandle_++;
  auto& stored = open_[view.handle];
  stored = std::move(bytes);
  view.data = stored.data();
  view.size = stored.size();
  return view;
}

void StreamBlockSource::Release(const BlockView& view) { open_.erase(view.handle); }

}  // namespace kovessa
