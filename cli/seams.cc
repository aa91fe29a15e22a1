#include "cli/seams.h"

#include "container/block_stream.h"

namespace kovessa::cli {

BlockView ProgressBlockSource::Acquire(const char* name, const char* type) {
  std::uint32_t number = 0;
  if (ParseBlockName(name, number)) bar_.Update(number, blockCount_);
  return inner_.Acquire(name, type);
}

}  // namespace kovessa::cli
