#include "text/cp932_path.h"

#include <cstdint>

#include "longnames/path_join.h"

namespace kovessa {

namespace {

void AddName(Cp932Path& path, const std::string& name) {
  if (name.empty() || name == ".") {
    return;
  }
  if (name == "..") {
    if (!path.names.empty() && path.names.back() != "..") {
      path.names.pop_back();
    } else if (!path.rooted && path.drive == 0) {
      path.names.push_back(name);  // a relative host path may go above its start
    }
    return;
  }
  path.names.push_back(name);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

Cp932Path SplitCp932Path(const char* path) {
  Cp932Path result;
  const char* p = path;
  char letter = p[0];
  if (((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && p[1] == ':') {
    result.drive = static_cast<char>(letter >= 'a' ? letter - 'a' + 'A' : letter);
    p += 2;
  }
  if (IsSeparator(*p)) {
    result.rooted = true;
  }
  // Names are kept as written here; ".." is applied only once the path is resolved, so that a
  // relative "..\x" can still take back a name of the current directory.
  std::string name;
  for (; *p != '\0'; ++p) {
    if (IsCp932LeadByte(static_cast<std::uint8_t>(*p)) && p[1] != '\0') {
      name += p[0];
      name += p[1];
      ++p;
    } else if (IsSeparator(*p)) {
      if (!name.empty()) {
        result.names.push_back(name);
      }
      name.clear();
    } else {
      name += *p;
    }
  }
  if (!name.empty()) {
    result.names.push_back(name);
  }
  return result;
}

Cp932Path ResolveCp932Path(const Cp932Path& current, const Cp932Path& path) {
  Cp932Path result;
  bool fromCurrent = false;
  if (path.drive != 0) {
    result.drive = path.drive;
    result.rooted = true;
    fromCurrent = !path.rooted && current.drive == path.drive;
  } else if (path.rooted) {
    result.drive = current.drive;
    result.rooted = true;
  } else {
    fromCurrent = true;
  }
  if (fromCurrent) {
    result.drive = current.drive;
    result.rooted = current.rooted;
    for (const auto& name : current.names) {
      AddName(result, name);
    }
  }
  for (const auto& name : path.names) {
    AddName(result, name);
  }
  return result;
}

std::string FormatCp932Path(const Cp932Path& path) {
  std::string text;
  if (path.drive != 0) {
    text += path.drive;
    text += ':';
  }
  if (path.rooted) {
    text += '\\';
  }
  for (std::size_t i = 0; i < path.names.size(); ++i) {
    if (i > 0) {
      text += '\\';
    }
    text += path.names[i];
  }
  return text;
}

}  // namespace kovessa
