#include "creator/name_scramble.h"

#include "container/name_unscramble.h"

namespace kovessa {

std::string ScrambleName(const std::string& plainName, const char* nameKey) {
  // Unscrambling is its own inverse, seeded with the length as the reader does.
  const auto length = static_cast<std::int16_t>(plainName.size());
  std::string stored(plainName.size() + 1, '\0');
  UnscrambleName(stored.data(), plainName.data(), nameKey, length, static_cast<std::uint16_t>(length));
  stored.resize(plainName.size());
  return stored;
}

}  // namespace kovessa
