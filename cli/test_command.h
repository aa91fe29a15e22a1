#pragma once

#include <string>
#include <vector>

namespace kovessa::cli {

struct TestOptions {
  std::string container;
  std::vector<std::string> names;  // the files to check; empty for every file
  std::string key;  // UTF-8, from -k
  bool keyGiven = false;
  std::string keyFile;
  std::string nameKey;
  bool quiet = false;
  int threads = 0;  // -j: threads that decipher and decode; 0 for the default, 1 for no threads at all
};

// Checks the key, then reads, deciphers and decodes the chosen files (every file when no names
// are given) without writing anything, and prints each file as good or bad, and a summary that
// says what was checked. Exit status: 0 every file good, 1 wrong key, 2 the container cannot be
// used (its header is damaged, it is cut short) or a name matches no file, 3 some file damaged.
int RunTest(const TestOptions& options);

}  // namespace kovessa::cli
