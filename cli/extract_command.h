#pragma once

#include <string>
#include <vector>

#include "cli/terminal_user.h"

namespace kovessa::cli {

struct ExtractOptions {
  std::string container;
  std::vector<std::string> names;  // the files to take; empty for every file
  bool toStandardOutput = false;    // -p
  std::string directory;
  std::string key;  // UTF-8, from -k
  bool keyGiven = false;
  std::string keyFile;
  std::string overwrite;  // "ask", "yes", "no", or empty for the default
  bool shortNames = false;
  bool keepList = false;
  std::string nameKey;
  bool quiet = false;
  int threads = 0;  // -j: threads that decipher; 0 for the default, 1 for no threads at all
  bool noVerify = false;  // write files that do not match the integrity record too
};

// Checks the key, writes every file into the directory under its short name, gives the files
// their long names and removes the rename list, then prints the files as they lie on disk.
int RunExtract(const ExtractOptions& options);

}  // namespace kovessa::cli
