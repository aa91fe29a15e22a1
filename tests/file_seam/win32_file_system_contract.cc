// The file seam's contract over the Win32 implementations, cross-built and run under Wine (or on
// Windows): the seam of the Windows program, and the console tool's seam with its mapped drive.
// Each test gets a directory of its own under the user's temporary folder.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/mapped_win32_file_system.h"
#include "platform/win32_file_system.h"
#include "tests/file_seam/file_seam_contract.h"

namespace kovessa::testing {
namespace {

namespace fsys = std::filesystem;

fsys::path MakeTestDirectory() {
  static int made = 0;
  wchar_t base[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, base);
  EXPECT_GT(length, 0u);
  const fsys::path directory = fsys::path(base) / ("kovessa-contract-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                   std::to_string(++made));
  fsys::create_directories(directory);
  return directory;
}

std::string Utf8(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
  text.resize(text.size() - 1);
  return text;
}

// What both Win32 harnesses share: the directory and the host's own ways into it.
class Win32HarnessBase : public SeamHarness {
 public:
  Win32HarnessBase() : root_(MakeTestDirectory()) {}
  ~Win32HarnessBase() override {
    std::error_code ignored;
    fsys::remove_all(root_, ignored);
  }
  void PutFile(const std::string& name, const std::string& bytes) override {
    std::ofstream(HostPath(name), std::ios::binary) << bytes;
  }
  void PutDirectory(const std::string& name) override { fsys::create_directory(HostPath(name)); }
  bool PutLink(const std::string& name, const std::string& target) override {
    const fsys::path aim = HostPath(target);
    const DWORD flags = fsys::is_directory(aim) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    // Wine answers success without making a link: only a reparse point that is there counts.
    if (CreateSymbolicLinkW(HostPath(name).c_str(), aim.c_str(), flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0) {
      return false;
    }
    const DWORD attributes = GetFileAttributesW(HostPath(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  bool PutFifo(const std::string&) override { return false; }  // Windows has no FIFOs in a folder
  std::string HostContents(const std::string& name) override { return HostFileBytes(HostPath(name)); }
  std::vector<std::string> Names() override { return HostNames(root_); }

 protected:
  fsys::path HostPath(const std::string& name) const { return root_ / fsys::path(std::wstring(name.begin(), name.end())); }
  fsys::path root_;
};

class Win32Harness : public Win32HarnessBase {
 public:
  Win32Harness() {
    char path[1024];
    EXPECT_EQ(seam_.FromWidePath(root_.wstring().c_str(), path, sizeof path, true), 1);
    directory_ = path;
    while (!directory_.empty() && directory_.back() == '\\') {
      directory_.pop_back();
    }
  }
  FileSystem& Seam() override { return seam_; }
  std::string Directory() const override { return directory_; }
  bool Protect(const std::string&) override { return false; }  // the Windows program reads its own resources

 private:
  Win32FileSystem seam_;
  std::string directory_;
};

class MappedWin32Harness : public Win32HarnessBase {
 public:
  MappedWin32Harness() { EXPECT_EQ(seam_.MapDrive('O', Utf8(root_.wstring())), 1); }
  FileSystem& Seam() override { return seam_; }
  std::string Directory() const override { return "O:"; }
  bool Protect(const std::string& name) override { return seam_.Protect(Utf8(HostPath(name).wstring())) == 1; }

 private:
  MappedWin32FileSystem seam_;
};

std::unique_ptr<SeamHarness> MakeWin32Harness() { return std::make_unique<Win32Harness>(); }
std::unique_ptr<SeamHarness> MakeMappedWin32Harness() { return std::make_unique<MappedWin32Harness>(); }

INSTANTIATE_TEST_SUITE_P(Win32, FileSeamContract, ::testing::Values(&MakeWin32Harness), SeamName);
INSTANTIATE_TEST_SUITE_P(MappedWin32, FileSeamContract, ::testing::Values(&MakeMappedWin32Harness), SeamName);

}  // namespace
}  // namespace kovessa::testing
