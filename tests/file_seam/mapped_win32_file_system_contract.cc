// The file seam's contract over the console tool's Win32 seam with its mapped drive,
// cross-built and run under Wine (or on Windows).
#include <memory>
#include <string>

#include "platform/mapped_win32_file_system.h"
#include "tests/file_seam/file_seam_contract.h"
#include "tests/file_seam/win32_harness.h"

namespace kovessa::testing {
namespace {

class MappedWin32Harness : public Win32HarnessBase {
 public:
  MappedWin32Harness() { EXPECT_EQ(seam_.MapDrive('O', Utf8(root_)), 1); }
  FileSystem& Seam() override { return seam_; }
  std::string Directory() const override { return "O:"; }
  bool Protect(const std::string& name) override { return seam_.Protect(Utf8(HostPath(name))) == 1; }

 private:
  MappedWin32FileSystem seam_;
};

std::unique_ptr<SeamHarness> MakeMappedWin32Harness() { return std::make_unique<MappedWin32Harness>(); }

INSTANTIATE_TEST_SUITE_P(MappedWin32, FileSeamContract, ::testing::Values(&MakeMappedWin32Harness), SeamName);

}  // namespace
}  // namespace kovessa::testing
