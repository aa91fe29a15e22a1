// Block sizes for fuzz targets that lay a data stream over several blocks: one input byte picks
// a size near the edges that matter (empty, just under the span, over it with fill) or one in
// between.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/container_context.h"

namespace kovessa::fuzzing {

inline std::size_t BlockSize(std::uint8_t code) {
  switch (code >> 6) {
    case 0: return code & 0x3F;                 // tiny
    case 1: return BLOCK_SPAN - (code & 0x3F);  // just under the span
    case 2: return BLOCK_SPAN + (code & 0x3F);  // with fill
    default: return (code & 0x3F) * 1000u;      // anything in between
  }
}

}  // namespace kovessa::fuzzing
