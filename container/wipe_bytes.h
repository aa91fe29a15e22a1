// Zeroing memory that held deciphered data or a key, before it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kovessa {

inline void* ZeroBytes(void* bytes, std::size_t size) { return std::memset(bytes, 0, size); }

// Through a volatile function pointer, so the stores survive although the memory is freed next
// (the compiler cannot know which function it calls), at memset's speed.
inline void WipeBytes(void* bytes, std::size_t size) {
  static void* (*const volatile zero)(void*, std::size_t) = ZeroBytes;
  if (size != 0) zero(bytes, size);
}

// Zeroes every byte of the text's buffer, its whole capacity and not only its length (a text
// cut short keeps the rest there), and empties it. Copies left by an earlier growth of the
// buffer are not reached: a text that will hold a key reserves its room before it is filled.
inline void WipeText(std::string& text) {
  WipeBytes(text.data(), text.capacity());
  text.clear();
}

// A buffer of fixed size for deciphered data, wiped when it goes, on every road out of its scope.
template <std::size_t Size>
struct WipedBuffer {
  std::uint8_t bytes[Size];

  WipedBuffer() = default;
  ~WipedBuffer() { WipeBytes(bytes, Size); }
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
};

// Wipes a text (WipeText) when the scope ends, on every road out of it.
struct TextWipedOnExit {
  std::string& text;
  ~TextWipedOnExit() { WipeText(text); }
};

}  // namespace kovessa
