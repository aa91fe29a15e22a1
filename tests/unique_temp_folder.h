// A folder of one test's own: a unique name under TMPDIR, made by mkdtemp, so that tests run at
// the same time (by one ctest, by two builds, by two checkouts) never share a file.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kovessa::testing {

// Makes "<TMPDIR>/<prefix>-<current test's name>-XXXXXX" (TMPDIR unset: /tmp) and returns it.
inline std::filesystem::path MakeUniqueTempFolder(const std::string& prefix) {
  const char* variable = std::getenv("TMPDIR");
  const std::filesystem::path base = variable != nullptr && *variable != '\0' ? variable : "/tmp";
  std::filesystem::create_directories(base);  // a build's folder for test files may have been removed
  std::string name = prefix;
  if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += std::string("-") + test->name();
  }
  for (char& c : name) c = c == '/' ? '_' : c;  // parameterised tests are named "Case/0"
  std::string pattern = (base / (name + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make a test folder from " + pattern);
  }
  return pattern;
}

// The folder for one scope, removed with all it holds at the end.
class UniqueTempFolder {
 public:
  explicit UniqueTempFolder(const std::string& prefix) : path_(MakeUniqueTempFolder(prefix)) {}
  ~UniqueTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  UniqueTempFolder(const UniqueTempFolder&) = delete;
  UniqueTempFolder& operator=(const UniqueTempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kovessa::testing
