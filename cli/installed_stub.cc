#include "cli/installed_stub.h"

#include <filesystem>
#include <system_error>

namespace kovessa::cli {

std::string InstalledStubPath() {
  std::error_code error;
  // The running program itself, whatever the working directory or the name it was called by.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || self.empty()) return "";
  const std::filesystem::path stub = self.parent_path().parent_path() / "share" / "kovessa" / "Kovessa.exe";
  return std::filesystem::is_regular_file(stub, error) ? stub.string() : "";
}

}  // namespace kovessa::cli
