// Property: the header readers, ReadTitle and CheckKey stay inside any "BLOCK0" bytes, and an
// accepted key leaves the padded key in the check block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "container/key_check.h"
#include "container/container_context.h"
#include "container/title.h"
#include "platform/memory_block_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  // The first 16 bytes (when present) serve as the typed key; the whole input is the block, so
  // a container that holds its own key can be accepted.
  char padded[KEY_BUFFER_SIZE] = {};
  std::memcpy(padded, data, size < PADDED_KEY_LENGTH ? size : PADDED_KEY_LENGTH);
  PadKey(padded);

  MemoryBlockSource source;
  source.SetBlock("BLOCK0", std::vector<std::uint8_t>(data, data + size));
  ContainerContext context;
  if (!OpenBlock(context, source, "BLOCK0", BLOCK_TYPE)) {
    std::abort();
  }
  if (ReadTitle(context) && std::memchr(context.title, 0, TITLE_SIZE) == nullptr) {
    std::abort();
  }
  KeyVerdict verdict = CheckKey(reinterpret_cast<const std::uint8_t*>(padded), context);
  if (verdict == KeyVerdict::Accepted && std::memcmp(context.checkBlock, padded, KEY_BUFFER_SIZE) != 0) {
    std::abort();
  }
  if (verdict != KeyVerdict::Damaged && (context.keyLength < 1 || context.keyLength > MAX_KEY_LENGTH)) {
    std::abort();
  }
  CloseBlock(context);
  return 0;
}
