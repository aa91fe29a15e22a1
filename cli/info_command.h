#pragma once

#include <string>

namespace kovessa::cli {

struct InfoOptions {
  std::string container;
  std::string nameKey;
  bool json = false;  // one JSON object instead of text (see cli/info_json.h)
};

// Prints where the container was found, its title, compression, key length and every file's
// name and stored size. Needs no container key.
int RunInfo(const InfoOptions& options);

}  // namespace kovessa::cli
