// `kovessa test` on good, damaged and wrong-key containers: the verdict of each file, the exit
// status, and that nothing is written anywhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "creator/container_writer.h"
#include "tests/cli/test_files.h"
#include "tests/cli/tool_run.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::WriteAll;
using testing::Noise;

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

ContainerRecipe Recipe(std::uint16_t flags, std::vector<ContainerFile> files) {
  ContainerRecipe recipe;
  recipe.flags = flags;
  recipe.key = "correct horse";
  recipe.title = "Test container";
  recipe.files = std::move(files);
  return recipe;
}

// An LZSS stream of literals that stops before its end item.
const std::vector<std::uint8_t> NO_END_ITEM = {0xFF, 0xFF, 0xFF, 0xFF};

struct Case {
  std::string name;
  std::vector<std::uint8_t> container;
  std::string key;
  int status;
  // The lines printed, in order: the verdict, then after the stored size and a tab, the name and
  // what follows it.
  std::vector<std::pair<std::string, std::string>> lines;
};

std::vector<Case> Cases() {
  const std::vector<std::uint8_t> big = Noise(2 * BLOCK_SPAN + 999, 7);
  const std::vector<std::uint8_t> compressedGood =
      WriteContainerStream(Recipe(0x8000, {{"big.bin", big}, {"empty.txt", {}}, {"note.txt", Bytes("note")}}));
  const std::vector<std::uint8_t> plainGood =
      WriteContainerStream(Recipe(0, {{"big.bin", big}, {"note.txt", Bytes("note")}}));
  ContainerFile broken{"broken.lzs", NO_END_ITEM, true};
  const std::vector<std::uint8_t> damagedMiddle =
      WriteContainerStream(Recipe(0x8000, {{"a.txt", Bytes("alpha")}, broken, {"c.txt", Bytes("gamma")}}));
  // The data of the last file cut short: the files before it are whole.
  std::vector<std::uint8_t> cut = plainGood;
  cut.resize(cut.size() - 4);
  std::vector<std::uint8_t> cutHeader(compressedGood.begin(), compressedGood.begin() + 30);
  return {
      {"compressed-good", compressedGood, "correct horse", 0,
       {{"good", "big.bin"}, {"good", "empty.txt"}, {"good", "note.txt"}}},
      {"plain-good", plainGood, "correct horse", 0,
       {{"good", "big.bin"}, {"good", "note.txt"}}},
      {"damaged-middle", damagedMiddle, "correct horse", 3,
       {{"good", "a.txt"}, {"bad", "broken.lzs: its compressed data is damaged"}, {"good", "c.txt"}}},
      // A cut container is unusable, as extract and info say it is; the files before the cut
      // still get their verdicts.
      {"cut-data", cut, "correct horse", 2,
       {{"good", "big.bin"}, {"bad", "note.txt: the container's data ends before this file does"}}},
      {"wrong-key", compressedGood, "correct horsE", 1, {}},
      {"cut-header", cutHeader, "correct horse", 2, {}},
      {"not-a-container", Bytes("MZ but nothing else"), "correct horse", 2, {}},
  };
}

TEST(TestCommand, ReportsEveryFileAndWritesNothing) {
  const testing::UniqueTempFolder rootFolder("kovessa-test-command");
  const testing::UniqueTempFolder ioFolder("kovessa-test-command-io");  // the runner's files
  const fs::path& root = rootFolder.path();
  const fs::path& io = ioFolder.path();
  // The tool runs in a directory of its own, which must stay empty.
  fs::create_directories(root / "cwd");
  const fs::path previous = fs::current_path();
  fs::current_path(root / "cwd");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const fs::path container = root / (c.name + ".kvs");
    WriteAll(container, c.container);
    const std::vector<std::string> before = Listing(root);
    testing::ToolRun run =
        testing::RunKovessa(io, "test " + testing::ShellQuoted(container) + " -k '" + c.key + "'");
    EXPECT_EQ(run.status, c.status) << run.err;
    std::istringstream out(run.out);
    std::string line;
    for (const auto& [verdict, name] : c.lines) {
      ASSERT_TRUE(std::getline(out, line)) << run.out;
      EXPECT_EQ(line.substr(0, verdict.size() + 1), verdict + " ") << run.out;
      const std::size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      EXPECT_EQ(line.substr(tab + 1, name.size()), name) << run.out;
    }
    if (c.status == 0) {
      ASSERT_TRUE(std::getline(out, line));
      EXPECT_EQ(line, std::to_string(c.lines.size()) + " of " + std::to_string(c.lines.size()) +
                          " files decoded without error (this container carries no integrity record: changed data is not detected)");
    } else {
      EXPECT_NE(run.err.find(c.status == 1 ? "wrong key" : c.status == 3 ? "damaged" : "kovessa: "),
                std::string::npos) << run.err;
    }
    EXPECT_EQ(Listing(root), before);

    // One thread or several: the same verdicts.
    testing::ToolRun single =
        testing::RunKovessa(io, "test -j 1 " + testing::ShellQuoted(container) + " -k '" + c.key + "'");
    EXPECT_EQ(single.status, run.status);
    EXPECT_EQ(single.out, run.out);

    // Quiet: a good container prints nothing; a bad file is still named.
    testing::ToolRun quiet =
        testing::RunKovessa(io, "test -q " + testing::ShellQuoted(container) + " -k '" + c.key + "'");
    EXPECT_EQ(quiet.status, c.status);
    EXPECT_EQ(quiet.out, "");
    if (c.status == 3) {
      EXPECT_NE(quiet.err.find("bad: "), std::string::npos) << quiet.err;
    }
  }
  fs::current_path(previous);
}

}  // namespace
}  // namespace kovessa
