// Property: whatever the resource tables of a PE or NE image claim, the blocks handed out are
// at most BLOCK_SPAN bytes each, and together never more than the image holds: blocks that
// share bytes of the file are refused, so no table can make one piece of data count twice.
//
// Input: the whole file. Opens it as an executable block source and acquires "BLOCK0" to
// "BLOCK63", holding every block at once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "executable/executable_block_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  std::unique_ptr<ExecutableBlockSource> source;
  if (ExecutableBlockSource::Open(std::make_unique<MemoryByteReader>(bytes.get(), size), source) !=
      ExecutableOpenStatus::Ok) {
    return 0;
  }
  std::vector<BlockView> held;
  std::uint64_t total = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string name = "BLOCK" + std::to_string(i);
    const BlockView view = source->Acquire(name.c_str(), BLOCK_TYPE);
    if (view.handle == 0) continue;
    if (view.size > BLOCK_SPAN || !source->Contains(name.c_str(), BLOCK_TYPE) || source->SharesData(name.c_str())) {
      std::abort();
    }
    total += view.size;
    held.push_back(view);
  }
  if (total > size) std::abort();
  for (const BlockView& view : held) source->Release(view);
  return 0;
}
