// Which stored files a command takes: every one, or those the user named on the command line,
// by the name `info` shows or by a shell pattern.
#pragma once

#include <string>
#include <vector>

#include "container/container_header.h"

namespace kovessa::cli {

struct FileChoice {
  std::vector<bool> chosen;            // one flag per stored file, in stored order
  std::vector<std::string> unmatched;  // the names and patterns that matched no stored file
  bool Any() const;
};

// Every stored file when `wanted` is empty; otherwise each file whose shown name (PrintableCp932
// of the stored name) equals one of `wanted` or matches it as a shell pattern.
FileChoice ChooseFiles(const ContainerHeader& header, const std::vector<std::string>& wanted);

// Says of every unmatched name that the container holds no such file, on standard error.
void ReportUnmatched(const FileChoice& choice);

}  // namespace kovessa::cli
