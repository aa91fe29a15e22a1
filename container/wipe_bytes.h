// Zeroing memory that held deciphered data or a key, before it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovessa {

// Through a volatile pointer, so the stores survive although the memory is freed next.
inline void WipeBytes(void* bytes, std::size_t size) {
  volatile std::uint8_t* target = static_cast<std::uint8_t*>(bytes);
  for (std::size_t i = 0; i < size; ++i) target[i] = 0;
}

// Zeroes every byte of the text's buffer, its whole capacity and not only its length (a text
// cut short keeps the rest there), and empties it. Copies left by an earlier growth of the
// buffer are not reached: a text that will hold a key reserves its room before it is filled.
inline void WipeText(std::string& text) {
  WipeBytes(text.data(), text.capacity());
  text.clear();
}

// Wipes a text (WipeText) when the scope ends, on every road out of it.
struct TextWipedOnExit {
  std::string& text;
  ~TextWipedOnExit() { WipeText(text); }
};

}  // namespace kovessa
