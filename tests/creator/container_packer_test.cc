#include "creator/container_packer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/pack_files.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A large file is compressed in pieces, each read apart; a file that changes between the reads
// of two pieces would give a stream that decodes to neither its old nor its new bytes, so it is
// refused, as the file's own fault.
TEST(ContainerPackerTest, AFileChangedBetweenItsPiecesIsRefused) {
  const struct {
    const char* what;
    std::size_t newSize;
  } cases[] = {{"other bytes, the same size", 3u << 20}, {"shorter, cut in the second piece", (3u << 19) + 7}};
  for (const auto& c : cases) {
    testing::UniqueTempFolder folder("packer");
    const std::filesystem::path input = folder.path() / "big.bin";
    WriteFile(input, Noise(3u << 20, 1));
    PackSettings settings;
    settings.key = "correct horse";
    ContainerPacker packer;
    std::string message;
    InputProblem problem = InputProblem::None;
    std::shared_ptr<PackInput> opened = OpenPackInput(input.string(), problem, message);
    ASSERT_TRUE(opened) << message;
    std::unique_ptr<PackScratch> scratch = CreatePackScratch(folder.path().string(), message);
    ASSERT_TRUE(scratch) << message;
    ASSERT_TRUE(packer.Check(settings, {{"big.bin", input.string(), opened}}, message)) << message;
    bool rewritten = false;
    // Called as the bytes are read; once the first piece is read, the file is written anew.
    const PackProgress progress = [&](std::uint64_t done, std::uint64_t) {
      if (!rewritten && done >= (1u << 20)) {
        WriteFile(input, Noise(c.newSize, 2));
        rewritten = true;
      }
    };
    bool inputFailed = false;
    EXPECT_FALSE(packer.Prepare(*scratch, message, inputFailed, progress)) << c.what;
    EXPECT_TRUE(rewritten) << c.what;
    EXPECT_TRUE(inputFailed) << c.what;
    EXPECT_EQ(message, input.string() + ": changed while it was packed") << c.what;
  }
}

}  // namespace
}  // namespace kovessa
