/*
 * Turns a block name into a byte range of the open file, reads that range into a fresh buffer and
 * passes it to held_, to which Release returns the view. A refused name, a missing range or a
 * failed read gives a default view.
 */
#include "platform/stream_block_source.h"

#include <cstring>
#include <utility>

#include "container/block_stream.h"
#include "container/container_context.h"

namespace kovessa {

// A failed open leaves file_ closed, and Acquire then refuses every name.
StreamBlockSource::StreamBlockSource(const std::string& path) { file_.Open(path); }

StreamBlockSource::StreamBlockSource(RegularFile file) : file_(std::move(file)) {}

BlockView StreamBlockSource::Acquire(const char* name, const char* type) {
  BlockView view;
  std::uint32_t number = 0;
  if (!file_.IsOpen() || std::strcmp(type, BLOCK_TYPE) != 0 || !ParseBlockName(name, number)) {
    return view;
  }
  const std::uint64_t fileSize = file_.Size();
  const std::uint64_t start = static_cast<std::uint64_t>(number) * BLOCK_SPAN;
  if (start >= fileSize && number != 0) {
    return view;
  }
  // A file of BLOCK_SPAN + 10 bytes gives 10 for block 1.
  std::uint64_t length = fileSize > start ? fileSize - start : 0;
  if (length > BLOCK_SPAN) {
    length = BLOCK_SPAN;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  if (!file_.ReadAt(start, bytes.data(), bytes.size())) {
    return view;
  }
  return held_.Hold(std::move(bytes));
}

void StreamBlockSource::Release(const BlockView& view) { held_.Release(view); }

}  // namespace kovessa
