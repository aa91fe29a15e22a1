#include "cli/terminal.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "text/host_path.h"

namespace kovessa::cli {

void StripLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool ReadAnswerLine(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  StripLineEnd(line);
  return true;
}

bool ReadFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) return false;
  std::getline(in, line);
  if (in.bad()) return false;
  StripLineEnd(line);
  return true;
}

}  // namespace kovessa::cli
