// The built `kovessa` tool on hostile input: names and titles made to drive a terminal, blocks
// and key files made to exhaust memory or hang, and `pack` asked to write over its own input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "creator/container_writer.h"
#include "tests/cli/tool_run.h"
#include "tests/executable/executable_builder.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;
using testing::ToolRun;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first byte of `text` that a terminal would act on (C0 other than the line end and the tab
// the tool puts between columns, DEL, or a C1 control in UTF-8), or npos.
std::size_t FindControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return i;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return i;
    }
  }
  return std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kovessa::testing::MakeUniqueTempFolder("kovessa-hostile");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Every run here is killed after a while: hanging is one of the faults looked for.
  ToolRun Kovessa(const std::string& arguments, const std::string& input = "") {
    return testing::RunKovessa(root_, arguments, input, 30);
  }
  fs::path Path(const std::string& name) const { return root_ / name; }
  static std::string Quoted(const fs::path& path) { return testing::ShellQuoted(path); }

  fs::path root_;
};

ContainerRecipe Recipe(std::vector<ContainerFile> files) {
  ContainerRecipe recipe;
  recipe.flags = COMPRESSED_FLAG;
  recipe.key = "correct horse";
  recipe.title = "Test container";
  recipe.files = std::move(files);
  return recipe;
}

TEST_F(HostileInputTest, NamesAndTitlesCannotDriveTheTerminal) {
  ContainerRecipe recipe = Recipe({{"red\x1b[31m.txt", Bytes("one")},
                                   {"two\nlines.txt", Bytes("two")},
                                   {"bell\a\x80.txt", Bytes("three")},
                                   {"plain.txt", Bytes("four")}});
  // 40 bytes with an escape sequence that would set the window title; the program shows 31.
  recipe.title = "\x1b]0;owned\x07" "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  WriteAll(Path("c.kvs"), WriteContainerStream(recipe));

  ToolRun info = Kovessa("info " + Quoted(Path("c.kvs")));
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(FindControl(info.out), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("title:      \\x1b]0;owned\\x07ABCDEFGHIJKLMNOPQRSTU\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("red\\x1b[31m.txt\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("two\\x0alines.txt\n"), std::string::npos) << info.out;
  // container, title, compressed, key length, integrity, files, the heading, one line per file, the total.
  EXPECT_EQ(Lines(info.out).size(), 8u + recipe.files.size()) << info.out;

  for (const char* overwrite : {"no", "ask"}) {
    const std::string out = std::string("out-") + overwrite;
    ToolRun first = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path(out)) + " -k 'correct horse'");
    // Again, so that every file exists and the overwrite question names each of them.
    ToolRun again = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path(out)) +
                                " -k 'correct horse' --overwrite " + overwrite,
                            "n\nn\nn\nn\n");
    for (const ToolRun* run : {&first, &again}) {
      EXPECT_EQ(FindControl(run->out), std::string::npos) << run->out;
      EXPECT_EQ(FindControl(run->err), std::string::npos) << run->err;
    }
    EXPECT_EQ(Lines(first.out).size(), recipe.files.size()) << first.out;
  }

  // Arguments the parser refuses are quoted in its complaint: escaped there too.
  for (const char* arguments : {"info a 'b\x1b[31m'", "extract --overwrite '\x1b]0;owned\x07' -o out a"}) {
    ToolRun refused = Kovessa(arguments);
    EXPECT_EQ(refused.status, 2) << arguments;
    EXPECT_EQ(FindControl(refused.err), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("\\x1b"), std::string::npos) << refused.err;
  }
}

std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + seed) >> 13);
  return bytes;
}

std::vector<testing::TestResource> BlockResources(const std::vector<std::uint8_t>& stream) {
  std::vector<testing::TestResource> resources;
  const auto blocks = CutIntoBlocks(stream);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    char name[16];
    FormatBlockName(static_cast<std::uint32_t>(i), name);
    resources.push_back({testing::Named("ZEFAFILE"), testing::Named(name), 0x411, blocks[i]});
  }
  return resources;
}

TEST_F(HostileInputTest, InputWithNoContainerIsRefusedAtOnceAndNamed) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  WriteAll(Path("random.bin"), Noise(150000, 7));
  WriteAll(Path("empty.bin"), {});
  WriteAll(Path("plain.exe"),
           testing::BuildPe({{testing::Numbered(6), testing::Numbered(1), 0, Bytes("strings")}}, false).bytes);
  fs::create_directories(Path("folder"));
  fs::create_directories(Path("fifo-folder"));
  ASSERT_EQ(mkfifo((Path("fifo-folder") / "BLOCK0").c_str(), 0600), 0);
  struct Case {
    fs::path container;
    const char* says;
  };
  const Case cases[] = {
      {Path("fifo"), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {Path("random.bin"), "not a container"},
      {Path("empty.bin"), "not a container"},
      {Path("plain.exe"), "not a container"},
      {Path("folder"), "not a container"},
      {Path("fifo-folder"), "not a regular file"},
  };
  for (const Case& c : cases) {
    for (const std::string& command : {std::string("info "), "extract -k 'correct horse' -o " + Quoted(Path("out")) + " "}) {
      ToolRun run = Kovessa(command + Quoted(c.container));
      EXPECT_EQ(run.status, 2) << command << c.container << ": " << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << command << c.container << ": " << run.err;
    }
  }
  EXPECT_FALSE(fs::exists(Path("out")) && !fs::is_empty(Path("out")));

  // A later block file that is a FIFO is a missing block, not a wait for a writer.
  ContainerRecipe recipe = Recipe({{"big.bin", Noise(BLOCK_SPAN + 100, 5)}});
  recipe.flags = 0;
  const auto blocks = CutIntoBlocks(WriteContainerStream(recipe));
  fs::create_directories(Path("late-fifo"));
  WriteAll(Path("late-fifo") / "BLOCK0", blocks[0]);
  ASSERT_EQ(mkfifo((Path("late-fifo") / "BLOCK1").c_str(), 0600), 0);
  ToolRun late = Kovessa("extract " + Quoted(Path("late-fifo")) + " -o " + Quoted(Path("out-late")) + " -k 'correct horse'");
  EXPECT_EQ(late.status, 2) << late.err;
  EXPECT_NE(late.err.find("missing"), std::string::npos) << late.err;
}

TEST_F(HostileInputTest, BlocksThatShareTheirBytesAreRefused) {
  // One stored file over three blocks; the third block made to reuse the bytes of the second,
  // as a small executable could do for thousands of blocks.
  ContainerRecipe recipe = Recipe({{"big.bin", Noise(2 * BLOCK_SPAN + 1000, 3)}});
  recipe.flags = 0;
  const std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  const std::vector<testing::TestResource> resources = BlockResources(stream);
  ASSERT_EQ(resources.size(), 3u);
  testing::BuiltPe pe = testing::BuildPe(resources, false);
  WriteAll(Path("intact.exe"), pe.bytes);
  for (std::size_t field : {0u, 4u}) {  // the data entry's address and size
    std::copy_n(pe.bytes.begin() + static_cast<std::ptrdiff_t>(pe.dataEntries[1] + field), 4,
                pe.bytes.begin() + static_cast<std::ptrdiff_t>(pe.dataEntries[2] + field));
  }
  WriteAll(Path("shared.exe"), pe.bytes);

  // The same as a folder whose third block file is a second link to the second.
  fs::create_directories(Path("blocks"));
  const auto blocks = CutIntoBlocks(stream);
  WriteAll(Path("blocks") / "BLOCK0", blocks[0]);
  WriteAll(Path("blocks") / "BLOCK1", blocks[1]);
  fs::create_hard_link(Path("blocks") / "BLOCK1", Path("blocks") / "BLOCK2");

  ToolRun intact = Kovessa("extract " + Quoted(Path("intact.exe")) + " -o " + Quoted(Path("out-intact")) +
                           " -k 'correct horse'");
  EXPECT_EQ(intact.status, 0) << intact.err;
  EXPECT_EQ(fs::file_size(Path("out-intact") / "big.bin"), 2 * BLOCK_SPAN + 1000);
  struct Case {
    const char* container;
    const char* says;
  };
  for (const Case& c : {Case{"shared.exe", "BLOCK1 shares its bytes with another block"}, Case{"blocks", "missing"}}) {
    const std::string out = std::string("out-") + c.container;
    ToolRun run = Kovessa("extract " + Quoted(Path(c.container)) + " -o " + Quoted(Path(out)) + " -k 'correct horse'");
    EXPECT_EQ(run.status, 2) << c.container << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.container << ": " << run.err;
    // Nothing beyond the bytes of the two distinct blocks was deciphered.
    EXPECT_TRUE(!fs::exists(Path(out) / "big.bin") || fs::file_size(Path(out) / "big.bin") < 2 * BLOCK_SPAN)
        << c.container;
  }
}

TEST_F(HostileInputTest, KeyFilesGiveTheirFirstLineOnlyAndAreBounded) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}, {"b.txt", Bytes("beta")}})));
  const std::string extract = "extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " ";
  WriteAll(Path("empty-line"), Bytes("\r\nmore"));
  WriteAll(Path("long-line"), Bytes(std::string(2000, 'k') + "\n"));
  fs::create_directories(Path("folder"));
  struct Case {
    const char* what;
    std::string options;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"an empty first line", "--key-file " + Quoted(Path("empty-line")), 2, "the key is empty"},
      {"an empty key option", "-k ''", 2, "the key is empty"},
      {"endless zeros", "--key-file /dev/zero", 2, "longer than 1024 bytes"},
      {"a line longer than 1 KiB", "--key-file " + Quoted(Path("long-line")), 2, "longer than 1024 bytes"},
      {"a folder", "--key-file " + Quoted(Path("folder")), 2, "a folder"},
      {"no such file", "--key-file " + Quoted(Path("missing")), 2, "no such file"},
  };
  for (const Case& c : cases) {
    ToolRun run = Kovessa(extract + c.options);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.find("wrong key"), std::string::npos) << c.what;
  }

  // Standard input as the key file leaves the lines after the key for the questions: both files
  // exist now, the first answer keeps a.txt, the second overwrites b.txt.
  ASSERT_EQ(Kovessa(extract + "-k 'correct horse'").status, 0);
  WriteAll(Path("out") / "a.txt", Bytes("mine"));
  WriteAll(Path("out") / "b.txt", Bytes("mine"));
  ToolRun asked = Kovessa(extract + "--key-file /dev/stdin --overwrite ask", "correct horse\nn\ny\n");
  EXPECT_EQ(asked.status, 3) << asked.err;  // a.txt was kept
  EXPECT_EQ(ReadAll(Path("out") / "a.txt"), "mine");
  EXPECT_EQ(ReadAll(Path("out") / "b.txt"), "beta");
  // The same through a pipe.
  WriteAll(Path("out") / "b.txt", Bytes("mine"));
  const std::string piped = "printf 'correct horse\\nn\\ny\\n' | " + Quoted(KOVESSA_TOOL) + " " + extract +
                            "--key-file /dev/stdin --overwrite ask >/dev/null 2>&1";
  const int pipedStatus = std::system(piped.c_str());
  EXPECT_TRUE(WIFEXITED(pipedStatus) && WEXITSTATUS(pipedStatus) == 3) << pipedStatus;
  EXPECT_EQ(ReadAll(Path("out") / "a.txt"), "mine");
  EXPECT_EQ(ReadAll(Path("out") / "b.txt"), "beta");

  // A FIFO is read once somebody writes into it.
  ASSERT_EQ(mkfifo(Path("key-fifo").c_str(), 0600), 0);
  const std::string writer = "(sleep 1; printf 'correct horse\\n' > " + Quoted(Path("key-fifo")) + ") &";
  ASSERT_EQ(std::system(writer.c_str()), 0);
  ToolRun fifo = Kovessa(extract + "--key-file " + Quoted(Path("key-fifo")) + " --overwrite yes");
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(ReadAll(Path("out") / "a.txt"), "alpha");
}

}  // namespace
}  // namespace kovessa
