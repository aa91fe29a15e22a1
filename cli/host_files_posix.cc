#include "cli/host_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kovessa::cli {

bool CreateUniqueFile(const std::string& prefix, std::string& path) {
  std::string pattern = prefix + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) return false;
  close(fd);
  path = buffer.data();
  return true;
}

bool RemoveHostFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

void MakeExecutable(const std::string& path) {
  const mode_t mask = umask(0);
  umask(mask);
  chmod(path.c_str(), 0777 & ~mask);
}

bool ReplaceHostFile(const std::string& from, const std::string& to, std::string& reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

}  // namespace kovessa::cli
