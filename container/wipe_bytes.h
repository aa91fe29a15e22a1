// Zeroing memory that held deciphered data, before it is freed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa {

// Through a volatile pointer, so the stores survive although the memory is freed next.
inline void WipeBytes(void* bytes, std::size_t size) {
  volatile std::uint8_t* target = static_cast<std::uint8_t*>(bytes);
  for (std::size_t i = 0; i < size; ++i) target[i] = 0;
}

}  // namespace kovessa
