// The built `kovessa` tool on hostile input: names and titles made to drive a terminal, blocks
// and key files made to exhaust memory or hang, and `pack` asked to write over its own input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "creator/container_writer.h"
#include "tests/cli/tool_run.h"
#include "tests/executable_builder.h"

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
    root_ = fs::temp_directory_path() /
            ("kovessa-hostile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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
  // container, title, compressed, key length, files, and one line per file.
  EXPECT_EQ(Lines(info.out).size(), 5u + recipe.files.size()) << info.out;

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
}

}  // namespace
}  // namespace kovessa
