// The built `kovessa` tool run on real files in temporary directories: every kind of container
// source, wrong keys, damage, existing files, names, and the rename list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "creator/container_writer.h"
#include "tests/cli/container_forms.h"
#include "tests/cli/tool_run.h"
#include "tests/executable/executable_builder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using testing::ToolRun;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kovessa-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  ToolRun Kovessa(const std::string& arguments, const std::string& input = "") {
    return testing::RunKovessa(root_, arguments, input);
  }

  fs::path Path(const std::string& name) const { return root_ / name; }
  static std::string Quoted(const fs::path& path) { return testing::ShellQuoted(path); }

  fs::path root_;
};

ContainerRecipe Recipe(std::vector<ContainerFile> files, std::uint16_t flags = 0x8000) {
  ContainerRecipe recipe;
  recipe.flags = flags;
  recipe.key = "correct horse";
  recipe.keyLength = 16;
  recipe.title = "Test container";
  recipe.files = std::move(files);
  return recipe;
}

using testing::WriteEveryForm;

TEST_F(CliTest, EverySourceKindGivesTheSameFiles) {
  const ContainerRecipe recipe = Recipe({{"Annual report 1998.doc", Noise(3 * BLOCK_SPAN + 12345, 1)},
                                         {"empty.txt", {}},
                                         {"readme.txt", Bytes("read me\r\n")}});
  for (const fs::path& container : WriteEveryForm(recipe, root_)) {
    const fs::path out = Path("out-" + container.filename().string());
    ToolRun run = Kovessa("extract " + Quoted(container) + " -o " + Quoted(out) + " -k 'correct horse'");
    ASSERT_EQ(run.status, 0) << container << "\n" << run.err;
    EXPECT_EQ(ReadAll(out / "Annual report 1998.doc"), std::string(recipe.files[0].data.begin(), recipe.files[0].data.end()))
        << container;
    EXPECT_EQ(ReadAll(out / "readme.txt"), "read me\r\n");
    EXPECT_TRUE(fs::exists(out / "empty.txt"));
    EXPECT_FALSE(fs::exists(out / "InFile.dat"));
    EXPECT_FALSE(fs::exists(out / "ZEF18~40.TMP"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
    // What is printed is what lies on disk.
    EXPECT_NE(run.out.find((out / "Annual report 1998.doc").string()), std::string::npos) << run.out;

    ToolRun info = Kovessa("info " + Quoted(container));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Test container"), std::string::npos);
    EXPECT_NE(info.out.find("Annual report 1998.doc"), std::string::npos);
    EXPECT_NE(info.out.find("4 blocks"), std::string::npos) << info.out;
  }
}

TEST_F(CliTest, WrongKeyWritesNothing) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}})));
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " -k 'Correct horse'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("wrong key"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Path("out")) && !fs::is_empty(Path("out")));
}

TEST_F(CliTest, KeyFromAFileOrAPipe) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}})));
  WriteAll(Path("key"), Bytes("correct horse\r\nsecond line\n"));
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " --key-file " + Quoted(Path("key")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadAll(Path("out") / "a.txt"), "alpha");
  // Without a terminal and without a key option there is no key to take.
  ToolRun none = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out2")), "correct horse\n");
  EXPECT_EQ(none.status, 2);
}

TEST_F(CliTest, DamagedAndTruncatedContainersAreRefusedClearly) {
  const std::vector<std::uint8_t> stream =
      WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}, {"big.bin", Noise(BLOCK_SPAN, 2)}}));
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    int status;
  };
  std::vector<std::uint8_t> cutHeader(stream.begin(), stream.begin() + 40);
  std::vector<std::uint8_t> cutData(stream.begin(), stream.end() - 100);
  std::vector<std::uint8_t> mz = Bytes("MZ");
  mz.resize(200, 0);
  mz[0x3C] = 0xF0;  // e_lfanew past the end
  const Case cases[] = {
      {"empty", {}, 2},
      {"cut-header", cutHeader, 2},
      {"cut-data", cutData, 2},
      {"bad-mz", mz, 2},
  };
  for (const Case& c : cases) {
    WriteAll(Path(c.name), c.bytes);
    ToolRun run = Kovessa("extract " + Quoted(Path(c.name)) + " -o " + Quoted(Path("out-" + c.name)) + " -k 'correct horse'");
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("kovessa: "), std::string::npos) << c.name;
    ToolRun info = Kovessa("info " + Quoted(Path(c.name)));
    EXPECT_TRUE(info.status == 0 || info.status == 2) << c.name;
  }
  ToolRun missing = Kovessa("info " + Quoted(Path("no-such-file")));
  EXPECT_EQ(missing.status, 2);
  // An executable without container blocks.
  WriteAll(Path("plain.exe"), testing::BuildPe({{testing::Numbered(6), testing::Numbered(1), 0, Bytes("x")}}, false).bytes);
  ToolRun plain = Kovessa("info " + Quoted(Path("plain.exe")));
  EXPECT_EQ(plain.status, 2);
  EXPECT_NE(plain.err.find("BLOCK0"), std::string::npos) << plain.err;
}

TEST_F(CliTest, ExistingFilesFollowTheOverwriteChoice) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"one.txt", Bytes("new one")}, {"two.txt", Bytes("new two")}})));
  struct Case {
    std::string option;
    std::string answers;
    std::string one;
    std::string two;
    int status;
  };
  const Case cases[] = {
      {"--overwrite yes", "", "new one", "new two", 0},
      {"--overwrite no", "", "old one", "old two", 0},
      {"", "", "old one", "old two", 0},  // no terminal: the default is no
      {"--overwrite ask", "y\nno\n", "new one", "old two", 0},
      {"--overwrite ask", "yes\n", "new one", "old two", 0},  // the end of input answers no
  };
  int round = 0;
  for (const Case& c : cases) {
    const fs::path out = Path("out" + std::to_string(round++));
    fs::create_directories(out);
    WriteAll(out / "one.txt", Bytes("old one"));
    WriteAll(out / "two.txt", Bytes("old two"));
    ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(out) + " -k 'correct horse' " + c.option, c.answers);
    EXPECT_EQ(run.status, c.status) << c.option << run.err;
    EXPECT_EQ(ReadAll(out / "one.txt"), c.one) << c.option << " " << c.answers;
    EXPECT_EQ(ReadAll(out / "two.txt"), c.two) << c.option << " " << c.answers;
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2) << c.option;
  }
}

TEST_F(CliTest, TwoByteAndTraversalNames) {
  // 日本語のﾌｧｲﾙ.txt and 表.txt (whose 0x5C trail byte is no separator), and a name that tries
  // to climb out of the directory.
  const std::string japanese = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\xCC\xA7\xB2\xD9.txt";
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{japanese, Bytes("nihongo")},
                                                        {"\x95\x5C.txt", Bytes("hyou")},
                                                        {"..\\..\\escape.txt", Bytes("stay inside")}})));
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " -k 'correct horse'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadAll(Path("out") / "日本語のﾌｧｲﾙ.txt"), "nihongo");
  EXPECT_EQ(ReadAll(Path("out") / "表.txt"), "hyou");
  EXPECT_EQ(ReadAll(Path("out") / "escape.txt"), "stay inside");
  EXPECT_FALSE(fs::exists(root_.parent_path() / "escape.txt"));
  EXPECT_NE(run.out.find("日本語のﾌｧｲﾙ.txt"), std::string::npos) << run.out;
}

TEST_F(CliTest, ShortNamesAndTheKeptList) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"Annual report 1998.doc", Bytes("report")},
                                                        {"READMEFIRSTPLEASE", Bytes("first")},
                                                        {"a.txt", Bytes("a")}})));
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("short")) +
                    " -k 'correct horse' --short-names --keep-list");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadAll(Path("short") / "Annualr0.doc"), "report");
  EXPECT_EQ(ReadAll(Path("short") / "READMEF0"), "first");
  const std::string list = std::string("\x03\x00", 2) + "\x0C" "Annualr0.doc" "\x16" "Annual report 1998.doc" +
                           std::string(1, '\0') + "\x08" "READMEF0" "\x11" "READMEFIRSTPLEASE" + std::string(1, '\0') +
                           "\x05" "a.txt" "\x05" "a.txt" + std::string(1, '\0');
  EXPECT_EQ(ReadAll(Path("short") / "InFile.dat"), list);

  ToolRun renamed = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("long")) + " -k 'correct horse' --keep-list");
  ASSERT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_EQ(ReadAll(Path("long") / "Annual report 1998.doc"), "report");
  EXPECT_FALSE(fs::exists(Path("long") / "Annualr0.doc"));
  std::string states = list;
  // nameState: long, long, same.
  states[2 + 1 + 12 + 1 + 22] = 2;
  states[2 + 1 + 12 + 1 + 22 + 1 + 1 + 8 + 1 + 17] = 2;
  states.back() = 1;
  EXPECT_EQ(ReadAll(Path("long") / "InFile.dat"), states);
}

TEST_F(CliTest, ALongNameAlreadyPresentKeepsTheShortName) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"Annual report 1998.doc", Bytes("report")}})));
  fs::create_directories(Path("out"));
  WriteAll(Path("out") / "Annual report 1998.doc", Bytes("someone else's"));
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " -k 'correct horse'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadAll(Path("out") / "Annual report 1998.doc"), "someone else's");
  EXPECT_EQ(ReadAll(Path("out") / "Annualr0.doc"), "report");
  EXPECT_NE(run.err.find("kept the short name"), std::string::npos) << run.err;
}

TEST_F(CliTest, HelpAndBadArguments) {
  ToolRun help = Kovessa("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("extract"), std::string::npos);
  ToolRun infoHelp = Kovessa("info --help");
  EXPECT_EQ(infoHelp.status, 0);
  EXPECT_NE(infoHelp.out.find("name key"), std::string::npos);
  EXPECT_EQ(Kovessa("").status, 2);
  EXPECT_EQ(Kovessa("extract nothing").status, 2);
  EXPECT_EQ(Kovessa("extract x -o y --overwrite maybe").status, 2);
  EXPECT_EQ(Kovessa("info x --name-key short").status, 2);
}

}  // namespace
}  // namespace kovessa
