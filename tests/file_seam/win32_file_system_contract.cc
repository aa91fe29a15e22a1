// The file seam's contract over the Win32 seam of the Windows program, cross-built and run under
// Wine (or on Windows).
#include <memory>
#include <string>

#include "platform/win32_file_system.h"
#include "tests/file_seam/file_seam_contract.h"
#include "tests/file_seam/win32_harness.h"

namespace kovessa::testing {
namespace {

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

std::unique_ptr<SeamHarness> MakeWin32Harness() { return std::make_unique<Win32Harness>(); }

INSTANTIATE_TEST_SUITE_P(Win32, FileSeamContract, ::testing::Values(&MakeWin32Harness), SeamName);

}  // namespace
}  // namespace kovessa::testing
