// `kovessa info --json`, read back with a JSON parser: every field for good containers of each
// kind, names that are and are not valid code page 932, and no JSON for a damaged container.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "creator/container_writer.h"
#include "tests/cli/test_files.h"
#include "tests/cli/tool_run.h"
#include "tests/executable/executable_builder.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::WriteAll;
using nlohmann::json;

// Each test writes its containers under root_ and hands a path to Info, which runs the tool and
// returns its exit status and both outputs. The first test wraps one block in four formats and
// expects the same fields from each, apart from the format name; the second checks exact sizes and
// an empty file list; the third checks a failed run. SetUp makes root_ for each test and TearDown
// deletes it, so no test can rely on files left by another.
class InfoJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test and process: ctest runs these tests side by side, and other checkouts
    root_ = kovessa::testing::MakeUniqueTempFolder("kovessa-info-json");
    fs::create_directories(root_ / "io");
  }
  void TearDown() override { fs::remove_all(root_); }

  testing::ToolRun Info(const fs::path& container) {
    return testing::RunKovessa(root_ / "io", "info --json " + testing::ShellQuoted(container));
  }

  fs::path root_;
};

TEST_F(InfoJsonTest, EveryFieldOfEveryKindOfContainer) {
  // 表.txt (0x5C trail byte), a name with a control character, and one that is not code page 932
  // (a cut two-byte character).
  const std::string hyou = "\x95\x5C.txt";
  const std::string control = "tab\there";
  const std::string broken = "bad\x81";
  ContainerRecipe recipe;
  recipe.flags = 0x8000;
  recipe.key = "correct horse";
  // The key has 13 characters, so the 7 expected in key_length shows that the tool reports the
  // length set here and not one counted from the key.
  recipe.keyLength = 7;
  recipe.title = "\x83\x65\x83\x58\x83\x67 title";  // テスト title
  recipe.files = {{hyou, Bytes("hyou")}, {control, {}}, {broken, Bytes("x")}};
  const std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  const auto blocks = CutIntoBlocks(stream);
  // The resource list below takes blocks[0] alone, so a recipe that grew past one block would
  // leave the executables incomplete.
  ASSERT_EQ(blocks.size(), 1u);

  WriteAll(root_ / "raw.kvs", stream);
  std::vector<testing::TestResource> resources = {
      {testing::Named("ZEFAFILE"), testing::Named("BLOCK0"), 0x411, blocks[0]}};
  WriteAll(root_ / "c32.exe", testing::BuildPe(resources, false).bytes);
  WriteAll(root_ / "c64.exe", testing::BuildPe(resources, true).bytes);
  WriteAll(root_ / "c16.exe", testing::BuildNe(resources, 4).bytes);
  const struct {
    std::string file;
    std::string format;
  } cases[] = {
      {"raw.kvs", "raw stream"},
      {"c32.exe", "PE32 executable"},
      {"c64.exe", "PE32+ executable"},
      {"c16.exe", "NE executable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing::ToolRun run = Info(root_ / c.file);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(json::accept(run.out)) << run.out;
    const json info = json::parse(run.out);
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info.at("format"), c.format);
    EXPECT_EQ(info.at("blocks"), 1);
    EXPECT_EQ(info.at("title"), "テスト title");
    EXPECT_EQ(info.at("compressed"), true);
    EXPECT_EQ(info.at("key_length"), 7);
    const json& files = info.at("files");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].at("name"), "表.txt");
    EXPECT_EQ(files[0].at("name_hex"), "955c2e747874");
    // Only the type is checked, as this container is compressed; the next test compares an exact
    // size for an uncompressed file.
    EXPECT_TRUE(files[0].at("size").is_number_unsigned());
    EXPECT_EQ(files[1].at("name"), control);  // the parser gives back the tab itself
    EXPECT_EQ(files[1].at("name_hex"), "7461620968657265");
    // The byte that cannot be decoded comes back as four characters, a backslash and "x81", so
    // only name_hex still tells it from a name that really holds those characters.
    EXPECT_EQ(files[2].at("name"), "bad\\x81");
    EXPECT_EQ(files[2].at("name_hex"), "62616481");
  }
}

TEST_F(InfoJsonTest, UncompressedSizesAndAnEmptyContainer) {
  ContainerRecipe recipe;
  recipe.key = "k";
  recipe.files = {{"a.bin", std::vector<std::uint8_t>(2 * BLOCK_SPAN + 5, 'a')}};
  WriteAll(root_ / "plain.kvs", WriteContainerStream(recipe));
  recipe.files.clear();
  WriteAll(root_ / "empty.kvs", WriteContainerStream(recipe));

  const json plain = json::parse(Info(root_ / "plain.kvs").out);
  EXPECT_EQ(plain.at("compressed"), false);
  // The file alone is 5 bytes longer than two spans, so its end has to fall in a third block.
  EXPECT_EQ(plain.at("blocks"), 3);
  EXPECT_EQ(plain.at("files").at(0).at("size"), 2 * BLOCK_SPAN + 5);
  const json empty = json::parse(Info(root_ / "empty.kvs").out);
  // A container with no files still has the "files" field, as an empty array and not null; at()
  // throws if the field is absent.
  EXPECT_TRUE(empty.at("files").is_array());
  EXPECT_TRUE(empty.at("files").empty());
}

TEST_F(InfoJsonTest, ADamagedContainerGivesNoJson) {
  ContainerRecipe recipe;
  recipe.key = "k";
  recipe.files = {{"a.txt", Bytes("alpha")}};
  std::vector<std::uint8_t> cut = WriteContainerStream(recipe);
  // Thirty bytes keep the start of the stream and drop the rest, and the run has to end with the
  // word "damaged" on the error output and nothing at all on standard output.
  cut.resize(30);
  WriteAll(root_ / "cut.kvs", cut);
  testing::ToolRun run = Info(root_ / "cut.kvs");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kovessa
