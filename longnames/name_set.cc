/*
 * Folds a name to the key NameSet stores and looks up by; second bytes are skipped because they
 * can equal a capital, as in 0x83 0x41.
 */
#include "longnames/name_set.h"

#include <cstdint>

#include "longnames/path_join.h"

namespace kovessa {

std::string FoldedName(const std::string& name) {
  std::string folded = name;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(folded[i]);
    if (IsCp932LeadByte(byte) && i + 1 < folded.size()) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      folded[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return folded;
}

}  // namespace kovessa
