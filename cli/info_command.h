#pragma once

#include <string>

namespace kovessa::cli {

struct InfoOptions {
  std::string container;
  std::string nameKey;
};

// Prints where the container was found, its title, compression, key length and every file's
// name and stored size. Needs no container key.
int RunInfo(const InfoOptions& options);

}  // namespace kovessa::cli
