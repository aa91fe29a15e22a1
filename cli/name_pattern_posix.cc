#include <fnmatch.h>

#include "cli/name_pattern.h"

namespace kovessa::cli {

bool MatchesNamePattern(const std::string& name, const std::string& pattern) {
  return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

}  // namespace kovessa::cli
