#include "cli/host_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/temporary_registry.h"

namespace kovessa::cli {

// The files made here are noted for removal by the signal handlers until they are removed or
// take their place; signals wait while a file and its note change together.
bool CreateUniqueFile(const std::string& prefix, std::string& path) {
  std::string pattern = prefix + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  CleanupSignalsHeld held;
  const int fd = mkstemp(buffer.data());
  if (fd < 0) return false;
  close(fd);
  if (!RegisterTemporaryPath(buffer.data())) {
    unlink(buffer.data());
    return false;
  }
  path = buffer.data();
  return true;
}

bool RemoveHostFile(const std::string& path) {
  CleanupSignalsHeld held;
  const bool removed = std::remove(path.c_str()) == 0;
  ForgetTemporaryPath(path.c_str());
  return removed;
}

void MakeExecutable(const std::string& path) {
  const mode_t mask = umask(0);
  umask(mask);
  chmod(path.c_str(), 0777 & ~mask);
}

bool ReplaceHostFile(const std::string& from, const std::string& to, std::string& reason) {
  CleanupSignalsHeld held;
  if (std::rename(from.c_str(), to.c_str()) == 0) {
    ForgetTemporaryPath(from.c_str());
    return true;
  }
  reason = std::strerror(errno);
  return false;
}

}  // namespace kovessa::cli
