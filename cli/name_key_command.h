// kovessa name-key: recovers the name key of containers made by another build from the
// containers themselves.
#pragma once

#include <string>
#include <vector>

namespace kovessa::cli {

struct NameKeyOptions {
  std::vector<std::string> containers;
  std::vector<std::string> keys;      // -k, repeatable: tried on every container
  std::vector<std::string> keyFiles;  // --key-file, repeatable
  std::vector<std::string> nameKeys;  // --name-key, repeatable: tried before any recovery
};

// Exit status of name-key when the key was printed but the evidence is too thin to trust it.
constexpr int EXIT_THIN_EVIDENCE = 4;

// When the build's own name key or one of `nameKeys` gives names that look right, prints that
// key and says so. Otherwise prints the recovered key (16 characters, "?" where no name reaches) on the first line, then
// per container a line: path, confidence, and its names under the key, separated by tabs.
// Returns 0, EXIT_THIN_EVIDENCE, or EXIT_UNUSABLE when some container or argument could not be
// used (the others are still printed).
int RunNameKey(const NameKeyOptions& options);

}  // namespace kovessa::cli
