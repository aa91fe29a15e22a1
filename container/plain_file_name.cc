/*
 * Cuts stored names down to their last path component, judges whether the result can be used, and
 * builds numbered substitutes. The scans step over double-byte characters whole, so a trail byte
 * is not taken for a character of its own.
 */
#include "container/plain_file_name.h"

#include <cstdio>
#include <cstring>

#include "longnames/path_join.h"

namespace kovessa {

void ReduceToPlainFileName(char* name) {
  std::size_t start = 0;
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    // The trail byte may equal a backslash, as in 0x83 0x5C, and must not cut the name.
    if (IsCp932LeadByte(byte)) {
      // A lead byte at the very end has no trail byte; skipping one would step past the
      // terminator.
      if (name[i + 1] == '\0') {
        break;
      }
      ++i;
    } else if (byte == '\\' || byte == '/' || byte == ':') {
      start = i + 1;
    }
  }
  if (start != 0) {
    std::memmove(name, name + start, std::strlen(name + start) + 1);
  }
}

int IsWritableFileName(const char* name) {
  return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
         IsCp932Text(name, std::strlen(name));
}

int IsCleanFileName(const char* name) {
  if (!IsWritableFileName(name)) {
    return 0;
  }
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    if (IsCp932LeadByte(byte)) {
      ++i;  // trail bytes are 0x40 or more: never a control character
    } else if (byte < 0x20 || byte == 0x7F) {
      return 0;
    }
  }
  return 1;
}

void MakeFallbackName(int number, int attempt, const char* storedName, char* name, std::size_t size) {
  const char* extension = "bin";
  const char* dot = std::strrchr(storedName, '.');
  // A leading dot alone starts no extension: ".txt" gets "bin".
  if (dot != nullptr && dot != storedName) {
    const std::size_t length = std::strlen(dot + 1);
    bool plain = length >= 1 && length <= 3;
    for (std::size_t i = 0; plain && i < length; ++i) {
      const char c = dot[1 + i];
      plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }
    if (plain) {
      extension = dot + 1;
    }
  }
  // Number 3 with extension "txt" gives "file-03.txt" at attempt 0 and "file-03~2.txt" at attempt
  // 1.
  if (attempt > 0) {
    std::snprintf(name, size, "file-%02d~%d.%s", number, attempt + 1, extension);
  } else {
    std::snprintf(name, size, "file-%02d.%s", number, extension);
  }
}

}  // namespace kovessa
