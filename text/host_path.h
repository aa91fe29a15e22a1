// Host file names as the tool holds them (UTF-8 text, as the command line gives them) turned
// into file system paths and back. On Windows the path is UTF-16 and reaches the "W" calls, so
// any name works whatever the system's ANSI code page; on POSIX the bytes pass unchanged.
#pragma once

#include <filesystem>
#include <string>

namespace kovessa {

inline std::filesystem::path Utf8Path(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

inline std::string PathUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
#else
  return path.string();
#endif
}

}  // namespace kovessa
