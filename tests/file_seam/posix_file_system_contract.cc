// The file seam's contract over the POSIX implementation, on a real directory of the test's
// own, with both kinds of output: nameless (O_TMPFILE) and named temporaries.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/posix_file_system.h"
#include "tests/file_seam/file_seam_contract.h"
#include "tests/unique_temp_folder.h"

namespace kovessa::testing {
namespace {

namespace fsys = std::filesystem;

class PosixHarness : public SeamHarness {
 public:
  explicit PosixHarness(bool namelessOutputs) : root_(MakeUniqueTempFolder("kovessa-contract")), seam_(namelessOutputs) {
    EXPECT_EQ(seam_.MapDrive('O', root_.string()), 1);
  }
  ~PosixHarness() override {
    std::error_code ignored;
    fsys::remove_all(root_, ignored);
  }
  FileSystem& Seam() override { return seam_; }
  std::string Directory() const override { return "O:"; }
  void PutFile(const std::string& name, const std::string& bytes) override {
    std::ofstream(HostPath(name), std::ios::binary) << bytes;
  }
  void PutDirectory(const std::string& name) override { fsys::create_directory(HostPath(name)); }
  bool PutLink(const std::string& name, const std::string& target) override {
    return ::symlink(target.c_str(), HostPath(name).c_str()) == 0;
  }
  bool PutFifo(const std::string& name) override { return ::mkfifo(HostPath(name).c_str(), 0600) == 0; }
  bool Protect(const std::string& name) override { return seam_.Protect(HostPath(name).string()) == 1; }
  std::string HostContents(const std::string& name) override { return HostFileBytes(HostPath(name)); }
  std::vector<std::string> Names() override { return HostNames(root_); }

 private:
  fsys::path HostPath(std::string name) const {
    std::replace(name.begin(), name.end(), '\\', '/');
    return root_ / name;
  }
  fsys::path root_;
  PosixFileSystem seam_;
};

std::unique_ptr<SeamHarness> MakeNamelessHarness() { return std::make_unique<PosixHarness>(true); }
std::unique_ptr<SeamHarness> MakeNamedHarness() { return std::make_unique<PosixHarness>(false); }

INSTANTIATE_TEST_SUITE_P(PosixNameless, FileSeamContract, ::testing::Values(&MakeNamelessHarness), SeamName);
INSTANTIATE_TEST_SUITE_P(PosixNamedTemporaries, FileSeamContract, ::testing::Values(&MakeNamedHarness), SeamName);

}  // namespace
}  // namespace kovessa::testing
