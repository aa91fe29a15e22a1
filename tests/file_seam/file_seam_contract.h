// One set of behaviour tests for every implementation of the file seam (seams/file_system.h).
// Each implementation supplies a harness: the seam, an empty directory of the test's own in the
// seam's path form, and host-side ways to plant and look at what lies there, so that the tests
// never check the seam only against itself. A harness that cannot make a kind of entry (a FIFO
// on Windows) says so, and the tests of it are skipped there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "seams/file_system.h"

namespace kovessa::testing {

class SeamHarness {
 public:
  virtual ~SeamHarness() = default;
  virtual FileSystem& Seam() = 0;
  // The test's directory as the seam names it, without a trailing separator.
  virtual std::string Directory() const = 0;
  // Plants, by the host's own means, a file, a directory, or a link at `name` (to `target`, a
  // name in the same directory). Returns false when the host cannot make one.
  virtual void PutFile(const std::string& name, const std::string& bytes) = 0;
  virtual void PutDirectory(const std::string& name) = 0;
  virtual bool PutLink(const std::string& name, const std::string& target) = 0;
  virtual bool PutFifo(const std::string& name) = 0;
  // Tells the seam never to replace the file at `name` (the input being read). False when this
  // seam has no such notion.
  virtual bool Protect(const std::string& name) = 0;
  // Names that reach a device wherever they are put, where the host has such names.
  virtual std::vector<std::string> DeviceNames() const { return {}; }
  // The bytes of the file at `name`, read by the host.
  virtual std::string HostContents(const std::string& name) = 0;
  // Every name in the test's directory, sorted.
  virtual std::vector<std::string> Names() = 0;
};

// For the harnesses over real directories: a file's bytes, and the sorted names (UTF-8) in a
// directory, as the host sees them.
inline std::string HostFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::vector<std::string> HostNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(directory)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using SeamHarnessMaker = std::unique_ptr<SeamHarness> (*)();

// Names the single harness of an instantiation, so that the tests' names stay the same from run
// to run (the instantiation's own name tells the seam).
inline std::string SeamName(const ::testing::TestParamInfo<SeamHarnessMaker>&) { return "Seam"; }

class FileSeamContract : public ::testing::TestWithParam<SeamHarnessMaker> {
 protected:
  void SetUp() override { harness = GetParam()(); }
  void TearDown() override { harness.reset(); }

  FileSystem& Seam() { return harness->Seam(); }
  std::string PathOf(const std::string& name) const { return harness->Directory() + "\\" + name; }

  std::unique_ptr<SeamHarness> harness;
};

}  // namespace kovessa::testing
