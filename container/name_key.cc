/*
 * Supplies the build's name key and tests whether a text could serve as one.
 */
#include "container/name_key.h"

#include <cstring>

namespace kovessa {

const char* BuildNameKey() {
  static_assert(sizeof(KOVESSA_NAME_KEY) == NAME_KEY_LENGTH + 1, "the name key is 16 bytes");
  return KOVESSA_NAME_KEY;
}

int IsValidNameKey(const char* text) {
  if (text == nullptr || std::strlen(text) != NAME_KEY_LENGTH) {
    return 0;
  }
  for (int i = 0; i < NAME_KEY_LENGTH; ++i) {
    // Bytes from 0x80 up fail here whether char is signed or not.
    if (text[i] < 0x20 || text[i] > 0x7E) {
      return 0;
    }
  }
  return 1;
}

}  // namespace kovessa
