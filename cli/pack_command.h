#pragma once

#include <string>
#include <vector>

namespace kovessa::cli {

struct PackOptions {
  std::string output;
  std::string overwrite;  // "ask", "yes", "no", or empty for the default
  std::vector<std::string> files;
  std::string key;  // UTF-8, from -k
  bool keyGiven = false;
  std::string keyFile;
  std::string title = "Kovessa";  // UTF-8
  bool compress = true;
  int keyLength = 16;
  std::string nameKey;
  std::string stub;  // empty: the stub the tool carries
  bool quiet = false;
  int threads = 0;  // -j: threads that compress; 0 for the default
};

// Writes a new self-decrypting executable: a copy of the stub whose container blocks hold the
// given files under the key. Everything is checked before anything is written; the output
// appears whole or not at all, and replaces an existing file only when the user says so.
int RunPack(const PackOptions& options);

}  // namespace kovessa::cli
