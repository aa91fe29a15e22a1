/*
 * Turns the number in an opened block's name into a byte position for the progress line, then
 * forwards the call.
 */
#include "cli/seams.h"

#include "container/block_stream.h"
#include "container/container_context.h"

namespace kovessa::cli {

BlockView ProgressBlockSource::Acquire(const char* name, const char* type) {
  std::uint32_t number = 0;
  if (ParseBlockName(name, number)) {
    const std::uint64_t done = static_cast<std::uint64_t>(number) * BLOCK_SPAN;
    // Cut to the stream's size; a lower block never moves it back.
    if (done > furthest_) furthest_ = done < streamBytes_ ? done : streamBytes_;
    bar_.Update(furthest_, streamBytes_);
  }
  return inner_.Acquire(name, type);
}

}  // namespace kovessa::cli
