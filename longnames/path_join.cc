/*
 * Scans code page 932 text from its first byte, since a byte's role depends on the one before it,
 * and joins paths with the help of that scan.
 */
#include "longnames/path_join.h"

#include <cstring>

namespace kovessa {

int EndsWithSeparator(const char* text) {
  int last = 0;  // 1 while the character read last is a single-byte "\"
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    std::uint8_t byte = static_cast<std::uint8_t>(text[i]);
    // A lead byte right before the terminating zero stands alone; stepping over two bytes there
    // would carry the scan past the end.
    if (IsCp932LeadByte(byte) && text[i + 1] != '\0') {
      ++i;
      last = 0;
    } else {
      last = byte == '\\';
    }
  }
  return last;
}

int JoinPath(char* path, const char* directory, const char* name) {
  std::size_t directoryLength = std::strlen(directory);
  std::size_t nameLength = std::strlen(name);
  std::size_t separator = (directoryLength > 0 && !EndsWithSeparator(directory)) ? 1 : 0;
  // Tested before any copy, with one byte kept for the zero: 250 + 1 + 8 = 259 fits, one more is
  // refused.
  if (directoryLength + separator + nameLength >= PATH_BUFFER_SIZE) {
    path[0] = '\0';
    return 0;
  }
  std::memcpy(path, directory, directoryLength);
  if (separator) {
    path[directoryLength] = '\\';
  }
  std::memcpy(path + directoryLength + separator, name, nameLength);
  path[directoryLength + separator + nameLength] = '\0';
  return 1;
}

int IsCp932Text(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (IsCp932LeadByte(static_cast<std::uint8_t>(text[i]))) {
      if (i + 1 >= length || !IsCp932TrailByte(static_cast<std::uint8_t>(text[i + 1]))) {
        return 0;
      }
      ++i;
    }
  }
  return 1;
}

std::size_t Cp932PrefixLength(const char* text, std::size_t length) {
  std::size_t boundary = 0;
  while (boundary < length) {
    const std::size_t step = IsCp932LeadByte(static_cast<std::uint8_t>(text[boundary])) ? 2 : 1;
    // A lead byte cut off from its second byte is left out: 0x41 0x83 with length 2 gives 1.
    if (boundary + step > length) {
      break;
    }
    boundary += step;
  }
  return boundary;
}

}  // namespace kovessa
