#include "container/plain_file_name.h"

#include <cstring>

#include "longnames/path_join.h"

namespace kovessa {

void ReduceToPlainFileName(char* name) {
  std::size_t start = 0;
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    if (IsCp932LeadByte(byte)) {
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

}  // namespace kovessa
