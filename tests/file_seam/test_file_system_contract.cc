// The file seam's contract over the in-memory test double the core's tests use.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/test_file_system.h"
#include "tests/file_seam/file_seam_contract.h"

namespace kovessa::testing {
namespace {

class TestFileSystemHarness : public SeamHarness {
 public:
  // Names as strict as the real seams', which cannot convert every byte string.
  TestFileSystemHarness() {
    seam_.RefuseUnconvertibleNames();
    seam_.AddDirectory(DIRECTORY);
  }
  FileSystem& Seam() override { return seam_; }
  std::string Directory() const override { return DIRECTORY; }
  void PutFile(const std::string& name, const std::string& bytes) override { seam_.AddFile(PathOf(name).c_str(), bytes); }
  void PutDirectory(const std::string& name) override {
    seam_.AddDirectory(PathOf(name).c_str());
    directories_.push_back(name);
  }
  bool PutLink(const std::string& name, const std::string&) override {
    seam_.AddSpecial(PathOf(name).c_str());
    return true;
  }
  bool PutFifo(const std::string& name) override {
    seam_.AddSpecial(PathOf(name).c_str());
    return true;
  }
  bool Protect(const std::string& name) override {
    seam_.Protect(PathOf(name).c_str());
    return true;
  }
  std::string HostContents(const std::string& name) override { return seam_.Contents(PathOf(name).c_str()); }
  std::vector<std::string> Names() override {
    std::vector<std::string> names = directories_;
    const std::string prefix = std::string(DIRECTORY) + "\\";
    for (const std::string& path : seam_.Files()) {
      if (path.rfind(prefix, 0) == 0 && path.find('\\', prefix.size()) == std::string::npos) {
        names.push_back(path.substr(prefix.size()));
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static constexpr const char* DIRECTORY = "C:\\work";
  static std::string PathOf(const std::string& name) { return std::string(DIRECTORY) + "\\" + name; }
  TestFileSystem seam_;
  std::vector<std::string> directories_;
};

std::unique_ptr<SeamHarness> MakeTestFileSystemHarness() { return std::make_unique<TestFileSystemHarness>(); }

INSTANTIATE_TEST_SUITE_P(TestFileSystem, FileSeamContract, ::testing::Values(&MakeTestFileSystemHarness), SeamName);

}  // namespace
}  // namespace kovessa::testing
