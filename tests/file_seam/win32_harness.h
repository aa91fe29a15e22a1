// What the harnesses of the Win32 seams share: a directory of the test's own under the user's
// temporary folder, and the host's own ways into it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/file_seam/file_seam_contract.h"

namespace kovessa::testing {

inline std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class Win32HarnessBase : public SeamHarness {
 public:
  Win32HarnessBase() : root_(MakeTestDirectory()) {}
  ~Win32HarnessBase() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  void PutFile(const std::string& name, const std::string& bytes) override {
    std::ofstream(HostPath(name), std::ios::binary) << bytes;
  }
  void PutDirectory(const std::string& name) override { std::filesystem::create_directory(HostPath(name)); }
  bool PutLink(const std::string& name, const std::string& target) override {
    const std::filesystem::path aim = HostPath(target);
    const DWORD flags = std::filesystem::is_directory(aim) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    // Wine answers success without making a link: only a reparse point that is there counts.
    if (CreateSymbolicLinkW(HostPath(name).c_str(), aim.c_str(), flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0) {
      return false;
    }
    const DWORD attributes = GetFileAttributesW(HostPath(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  bool PutFifo(const std::string&) override { return false; }  // Windows has no FIFOs in a folder
  std::vector<std::string> DeviceNames() const override { return {"NUL", "nul.txt", "CON", "com1.log"}; }
  std::string HostContents(const std::string& name) override { return HostFileBytes(HostPath(name)); }
  std::vector<std::string> Names() override { return HostNames(root_); }

 protected:
  // `name` is ASCII, "\"-joined.
  std::filesystem::path HostPath(const std::string& name) const {
    return root_ / std::filesystem::path(std::wstring(name.begin(), name.end()));
  }
  std::filesystem::path root_;

 private:
  static std::filesystem::path MakeTestDirectory() {
    static int made = 0;
    wchar_t base[MAX_PATH + 1];
    EXPECT_GT(GetTempPathW(MAX_PATH + 1, base), 0u);
    const std::filesystem::path directory =
        std::filesystem::path(base) /
        ("kovessa-contract-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    std::filesystem::create_directories(directory);
    return directory;
  }
};

}  // namespace kovessa::testing
