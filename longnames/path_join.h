// Joining a directory and a file name into a path of at most 259 bytes.
//
// Paths are zero-terminated code page 932 byte strings. A byte of 0x81 to 0x9F or 0xE0 to 0xFC
// begins a two-byte character whose second byte may be 0x5C, so the test for a trailing "\"
// steps over two-byte characters instead of looking at the last byte alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa {

constexpr std::size_t PATH_BUFFER_SIZE = 260;  // 259 bytes and a terminating zero

constexpr bool IsCp932LeadByte(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

constexpr bool IsCp932TrailByte(std::uint8_t byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// 1 when every lead byte among the `length` bytes is followed by a trail byte. Only then does
// every scan pair the bytes the same way: in a broken text, dropping a blank that stood where a
// trail byte belongs would pair a lead byte with the byte after it and set free a "" or "/"
// that the scan before took for a second byte.
int IsCp932Text(const char* text, std::size_t length);

// The longest prefix of at most `length` bytes of `text` that ends between two characters (a
// cut there never leaves half a two-byte character behind).
std::size_t Cp932PrefixLength(const char* text, std::size_t length);

// 1 when the text's last character is a single-byte "\" (not the second byte of a two-byte
// character).
int EndsWithSeparator(const char* text);

// Writes `directory`, a "\" unless the directory already ends in one, and `name` into `path`
// (PATH_BUFFER_SIZE bytes). An empty directory gives `name` alone, a path relative to the
// current directory. Returns 1, or 0 when the result would not fit; `path` is then empty.
int JoinPath(char* path, const char* directory, const char* name);

}  // namespace kovessa
