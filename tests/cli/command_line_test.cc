// The tool as people who use archivers type it: choosing files by name or pattern, standard
// output, the current directory, unknown commands, help, checked writes to standard output,
// what info and test say, and the messages that name the real cause.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
using testing::Noise;
using testing::ShellQuoted;
using testing::ToolRun;
using testing::WriteAll;

// Reads in binary so the bytes come back unchanged. A file that cannot be opened yields an empty
// string and no exception, so a missing output shows up as a failed comparison in the calling
// test.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keeps each byte, zeros included, so binary test data can be compared with the strings that
// ReadAll and ToolRun hold.
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Lists one level only, subdirectories included. Directory iteration has no fixed order, hence the
// sort; expected lists must therefore be in sorted order too. Throws if the directory does not
// exist.
std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The key here must stay equal to the 'correct horse' that the tests pass with -k or on standard
// input; changing one side alone breaks the extract and test runs.
ContainerRecipe Recipe(std::vector<ContainerFile> files, std::uint16_t flags = 0x8000) {
  ContainerRecipe recipe;
  recipe.flags = flags;
  recipe.key = "correct horse";
  recipe.title = "Test container";
  recipe.files = std::move(files);
  return recipe;
}

// The test framework builds a new fixture for each test, so no test sees the containers or output
// directories of another.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::MakeUniqueTempFolder("kovessa-command-line");
    // The tool's runs use this directory for their own files. It is made before any test lists
    // `root_`, so it appears in both listings that are compared before and after a run.
    fs::create_directories(root_ / "io");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the tool in `root_` as its current directory.
  ToolRun Kovessa(const std::string& arguments, const std::string& input = "") {
    // The arguments go through a shell: names with spaces must be quoted, and patterns too, or the
    // shell would expand them before the tool sees them. Relative paths in the arguments resolve
    // against `root_`, because the cd comes first.
    return testing::RunKovessa(root_ / "io", arguments, input, 60, "cd " + ShellQuoted(root_) + " && ");
  }
  fs::path Path(const std::string& name) const { return root_ / name; }

  fs::path root_;
};

// Larger than one block by itself, so its data has to cross a block boundary wherever it starts.
const std::vector<std::uint8_t> BIG = Noise(BLOCK_SPAN + 777, 3);

// Three files over two blocks, compressed or not.
void WriteThreeFiles(const fs::path& path, std::uint16_t flags) {
  // The big file sits between two small ones, so reaching the last file means getting past data
  // that spans blocks. The stored order matters to the standard output test; the space in the last
  // name exercises quoting.
  WriteAll(path, WriteContainerStream(Recipe(
                     {{"a.txt", Bytes("alpha\n")}, {"big.doc", BIG}, {"report 1998.doc", Bytes("report")}}, flags)));
}

TEST_F(CommandLineTest, NamesAndPatternsChooseWhatIsExtractedAndTested) {
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    SCOPED_TRACE(flags);
    WriteThreeFiles(Path("c.kvs"), flags);
    struct Case {
      std::string names;
      std::vector<std::string> written;
      int status;
      std::string says;  // on standard error
    };
    // `written` is in sorted order, not in the order of the arguments: naming the report before
    // a.txt still expects a.txt first.
    const Case cases[] = {
        {"", {"a.txt", "big.doc", "report 1998.doc"}, 0, ""},
        {"a.txt", {"a.txt"}, 0, ""},
        {"'report 1998.doc'", {"report 1998.doc"}, 0, ""},
        {"'*.doc'", {"big.doc", "report 1998.doc"}, 0, ""},
        {"'report 1998.doc' a.txt", {"a.txt", "report 1998.doc"}, 0, ""},
        // The others are done, then the name that matched nothing is named and the run fails.
        {"nothing.txt a.txt", {"a.txt"}, 2, "nothing.txt: no file of the container has this name"},
        {"'*.pdf'", {}, 2, "*.pdf: no file of the container has this name"},
    };
    // Gives each case a fresh output directory, such as out32768-3 for the fourth case with flags
    // 0x8000, so files from an earlier case cannot pass for this one's.
    int round = 0;
    for (const Case& c : cases) {
      const std::string out = "out" + std::to_string(flags) + "-" + std::to_string(round++);
      ToolRun run = Kovessa("extract c.kvs " + c.names + " -o " + out + " -k 'correct horse'");
      EXPECT_EQ(run.status, c.status) << c.names << ": " << run.err;
      if (!c.says.empty()) {
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      }
      // When nothing matched, the output directory may not have been made, and Entries would
      // throw; a missing directory counts as an empty one. The comparison is exact, so an extra
      // file fails as well.
      EXPECT_EQ(fs::exists(Path(out)) ? Entries(Path(out)) : std::vector<std::string>{}, c.written) << c.names;
      if (fs::exists(Path(out) / "big.doc")) {
        EXPECT_EQ(ReadAll(Path(out) / "big.doc"), Text(BIG));
      }

      ToolRun test = Kovessa("test c.kvs " + c.names + " -k 'correct horse'");
      EXPECT_EQ(test.status, c.status) << c.names << ": " << test.err;
      // Both numbers count the chosen files, not all three in the container: a.txt alone gives "1
      // of 1 file decoded without error", the pattern for .doc gives "2 of 2 files".
      const std::string summary = std::to_string(c.written.size()) + " of " + std::to_string(c.written.size()) +
                                  (c.written.size() == 1 ? " file" : " files") + " decoded without error";
      if (!c.written.empty()) {
        EXPECT_NE(test.out.find(summary), std::string::npos) << test.out;
      }
      for (const std::string& name : c.written) EXPECT_NE(test.out.find("\t" + name + "\n"), std::string::npos) << name;
    }
  }
}

TEST_F(CommandLineTest, ChosenFilesAreTheSameOnOneThreadOrMany) {
  // Six files of one size: on several threads each file is a job of its own.
  std::vector<ContainerFile> files;
  // Each file has its own second argument to Noise, so data written under the wrong name can be
  // told apart even though the sizes are equal.
  for (int i = 1; i <= 6; ++i) files.push_back({"f" + std::to_string(i) + ".bin", Noise(20000, static_cast<unsigned>(i))});
  std::vector<std::uint8_t> stream = WriteContainerStream(Recipe(files));
  WriteAll(Path("c.kvs"), stream);
  // 30000 bytes is one and a half files of 20000: the cut takes f6 and reaches into f5, leaving f1
  // to f4 whole.
  stream.resize(stream.size() - 30000);  // the last two files cut off
  WriteAll(Path("cut.kvs"), stream);
  struct Case {
    std::string container;
    std::string names;
    std::vector<std::string> written;
    int status;
  };
  const Case cases[] = {
      {"c.kvs", "'f[135].bin'", {"f1.bin", "f3.bin", "f5.bin"}, 0},
      {"c.kvs", "f6.bin", {"f6.bin"}, 0},
      // Files before the cut are written; a chosen file after it fails the run.
      {"cut.kvs", "f1.bin f2.bin", {"f1.bin", "f2.bin"}, 0},
      {"cut.kvs", "f1.bin f6.bin", {"f1.bin"}, 2},
  };
  int round = 0;
  for (const Case& c : cases) {
    for (const char* threads : {"1", "4"}) {
      const std::string out = "out" + std::to_string(round++);
      ToolRun run = Kovessa("extract -j " + std::string(threads) + " " + c.container + " " + c.names + " -o " + out +
                            " -k 'correct horse'");
      EXPECT_EQ(run.status, c.status) << c.container << " " << c.names << " -j " << threads << ": " << run.err;
      // Exact again: for "f1.bin f6.bin" on the cut container only f1.bin may be there, with no
      // partial f6.bin left behind.
      EXPECT_EQ(Entries(Path(out)), c.written) << c.container << " " << c.names << " -j " << threads;
      for (const std::string& name : c.written) {
        // Turns the digit in the name into an index: "f3.bin" gives '3' - '1' = 2, the third file.
        // This holds for single digits only, so more than nine files would need another way.
        const auto index = static_cast<std::size_t>(name[1] - '1');
        EXPECT_EQ(ReadAll(Path(out) / name), Text(files[index].data)) << name;
      }
    }
  }
}

TEST_F(CommandLineTest, WithoutAnOutputDirectoryTheCurrentOneIsTaken) {
  WriteThreeFiles(Path("c.kvs"), 0x8000);
  ToolRun run = Kovessa("extract c.kvs a.txt -k 'correct horse'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadAll(Path("a.txt")), "alpha\n");
  // The temporary folder may be reached through a symbolic link, while the printed path is the
  // resolved one; hence the canonical form of the root.
  EXPECT_NE(run.out.find((fs::canonical(root_) / "a.txt").string()), std::string::npos) << run.out;
}

TEST_F(CommandLineTest, ToStandardOutputGivesTheChosenDataAndWritesNothing) {
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    SCOPED_TRACE(flags);
    WriteThreeFiles(Path("c.kvs"), flags);
    // Taken after the container is written, so any difference at the end of the round comes from
    // the extract runs.
    const std::vector<std::string> before = Entries(root_);
    struct Case {
      std::string arguments;
      std::string out;
    };
    const Case cases[] = {
        {"-p", "alpha\n" + Text(BIG) + "report"},
        {"--to-stdout 'report*' a.txt", "alpha\nreport"},  // in stored order
        {"-p big.doc", Text(BIG)},
    };
    for (const Case& c : cases) {
      ToolRun run = Kovessa("extract c.kvs " + c.arguments + " -k 'correct horse'");
      EXPECT_EQ(run.status, 0) << c.arguments << ": " << run.err;
      // Compared as a plain condition so that a failure prints the size and not the whole of the
      // big file's binary data.
      EXPECT_TRUE(run.out == c.out) << c.arguments << ": " << run.out.size() << " bytes";
      EXPECT_EQ(run.err, "") << c.arguments;
    }
    // The key from standard input, the data to standard output.
    ToolRun piped = Kovessa("extract c.kvs a.txt -p --key-file -", "correct horse\n");
    // The key line ends in a newline, which must not count as part of the key, since the container
    // was made without one.
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "alpha\n");
    EXPECT_EQ(Entries(root_), before);
  }
  // A cut container: what came before the cut was given, and the run fails.
  std::vector<std::uint8_t> cut = WriteContainerStream(Recipe({{"a.txt", Bytes("alpha\n")}, {"big.doc", BIG}}, 0));
  // The last 100 bytes belong to big.doc, which is stored last, so a.txt is still complete in the
  // shortened container.
  cut.resize(cut.size() - 100);
  WriteAll(Path("cut.kvs"), cut);
  ToolRun run = Kovessa("extract -p cut.kvs -k 'correct horse'");
  EXPECT_EQ(run.status, 2);
  // Only the six bytes of the first file are pinned; how much of the damaged big.doc follows is
  // left open.
  EXPECT_EQ(run.out.substr(0, 6), "alpha\n");
  EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
}

TEST_F(CommandLineTest, CommandsHelpAndVersion) {
  // `out` and `err` are fragments to be found somewhere in the stream, not whole outputs. An empty
  // fragment is found in any text, so it leaves that stream unchecked.
  struct Case {
    std::string arguments;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"list c.kvs", 2, "", "kovessa: unknown command 'list'\ncommands: info, test, extract, pack, name-key, help"},
      {"x c.kvs", 2, "", "kovessa: unknown command 'x'"},
      {"", 2, "", "kovessa: no command given\ncommands: info, test,"},
      {"help", 0, "Subcommands:", ""},
      {"help extract", 0, "--to-stdout", ""},
      {"help nothing", 2, "", "kovessa: unknown command 'nothing'"},
      {"--version", 0, "kovessa ", ""},
      {"-V", 0, "kovessa ", ""},
      {"extract --help", 0, "NAME", ""},
      {"test c.kvs -j 0", 2, "", ""},
      {"pack --help", 0, "--compress,--no-compress\n", ""},
  };
  for (const Case& c : cases) {
    ToolRun run = Kovessa(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << c.arguments << ": " << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << ": " << run.err;
    // The negative form of a flag has to appear plainly, as in "--compress,--no-compress", without
    // a default value in braces after it.
    EXPECT_EQ(run.out.find("{false}"), std::string::npos) << c.arguments;
    // Wrapped at word boundaries within 80 columns when standard output is no terminal.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST_F(CommandLineTest, AFailedWriteToStandardOutputIsAnError) {
  WriteThreeFiles(Path("c.kvs"), 0x8000);
  for (const std::string& command :
       {std::string("info c.kvs"), std::string("info --json c.kvs"), std::string("test c.kvs -k 'correct horse'"),
        std::string("extract -p c.kvs -k 'correct horse'"), std::string("--help"), std::string("help")}) {
    // Two ways to fail: /dev/full accepts the open but refuses the data with a full-device error,
    // while ">&-" starts the tool with descriptor 1 closed, so a file it opens could be given that
    // number.
    for (const char* redirection : {"> /dev/full", ">&-"}) {
      // Built by hand instead of through Kovessa(), because here standard output itself has to be
      // redirected; only standard error is kept, and each run overwrites it.
      const std::string line = "cd " + ShellQuoted(root_) + " && " + ShellQuoted(KOVESSA_TOOL) + " " + command + " " +
                               redirection + " 2> " + ShellQuoted(Path("io/err"));
      // The result is a wait status, not the exit code, so it has to be taken apart with the
      // macros before comparing with 2.
      const int raw = std::system(line.c_str());
      EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << line << ": " << raw;
      const std::string err = ReadAll(Path("io/err"));
      // Searching backwards from position 0 can only match at the start, which makes this a prefix
      // test.
      EXPECT_EQ(err.rfind("kovessa: write error: ", 0), 0u) << line << ": " << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // said once
    }
  }
}

TEST_F(CommandLineTest, InfoHasAHeadingATotalAndSaysWhenTheContainerIsCut) {
  const std::vector<std::uint8_t> stream =
      WriteContainerStream(Recipe({{"a.txt", Bytes("twelve bytes")}, {"big.doc", BIG}}, 0));
  WriteAll(Path("c.kvs"), stream);
  ToolRun info = Kovessa("info c.kvs");
  EXPECT_EQ(info.status, 0) << info.err;
  // One unbroken fragment pins the heading, the order of the rows and the total below them.
  // "twelve bytes" is 12 bytes long, so the total is 12 plus the size of BIG.
  EXPECT_NE(info.out.find("  stored\tname\n  12\ta.txt\n  " + std::to_string(BIG.size()) + "\tbig.doc\n  " +
                          std::to_string(12 + BIG.size()) + "\t2 files in all\n"),
            std::string::npos)
      << info.out;

  // Cut to half its size: listed as its header says, and said to be cut; test and extract agree.
  std::vector<std::uint8_t> half(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
  WriteAll(Path("half.kvs"), half);
  fs::create_directories(Path("half-blocks"));
  // A directory of block files is a container as well. This one holds just the first block, while
  // big.doc needs more than that.
  WriteAll(Path("half-blocks") / "BLOCK0", std::vector<std::uint8_t>(stream.begin(), stream.begin() + BLOCK_SPAN));
  for (const char* cut : {"half.kvs", "half-blocks"}) {
    for (const std::string& command : {std::string("info "), std::string("test -k 'correct horse' "),
                                       std::string("extract -o out -k 'correct horse' ")}) {
      ToolRun run = Kovessa(command + cut);
      EXPECT_EQ(run.status, 2) << command << cut << ": " << run.err;
      EXPECT_NE(run.err.find(std::string(cut) + ": the container is cut short: "), std::string::npos) << run.err;
    }
  }
  // Beyond the shared "cut short" message, the directory form also has to say that a whole block
  // is absent.
  EXPECT_NE(Kovessa("info half-blocks").err.find("a block of its data is missing"), std::string::npos);
}

TEST_F(CommandLineTest, MessagesNameTheRealCause) {
  WriteAll(Path("text.txt"), Bytes("hello world\n"));
  std::vector<ContainerFile> many;
  // One file more than the limit: with a limit of 252 the names run from f0 to f252, which is the
  // 253 in the expected message.
  for (int i = 0; i < MAX_FILE_COUNT + 1; ++i) many.push_back({"f" + std::to_string(i), Bytes("x")});
  WriteAll(Path("many.kvs"), WriteContainerStream(Recipe(many)));
  struct Case {
    std::string arguments;
    std::string says;
  };
  // The last case puts the target below text.txt, a regular file, so no directory can be made
  // there. Its expected text stops at the colon, leaving the reason that follows open.
  const Case cases[] = {
      {"info text.txt", "text.txt: not a container"},
      {"extract text.txt -k x", "text.txt: not a container"},
      {"info many.kvs", "many.kvs: more files than the format allows (253; at most 252)"},
      {"test many.kvs -k x", "many.kvs: more files than the format allows"},
      {"extract c.kvs -o text.txt/inside -k 'correct horse'", "text.txt/inside: the target directory cannot be made: "},
  };
  // A sound container, written before any case runs, so the impossible target is the only cause of
  // failure in the last case.
  WriteThreeFiles(Path("c.kvs"), 0);
  for (const Case& c : cases) {
    ToolRun run = Kovessa(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << ": " << run.err;
  }
}

TEST_F(CommandLineTest, JsonGivesEveryStoredByteOfNamesAndBothTitles) {
  // The explicit length of 6 keeps the zero byte and what follows it; built from the literal
  // alone, the name would end after "n". In hex the six bytes are 6e 00 2e 74 78 74.
  ContainerRecipe recipe = Recipe({{std::string("n\0.txt", 6), Bytes("x")}});
  recipe.title = "A title longer than the program shows it, 44 b";
  WriteAll(Path("c.kvs"), WriteContainerStream(recipe));
  ToolRun run = Kovessa("info --json c.kvs");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"name_hex\":\"6e002e747874\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"title\":\"" + recipe.title + "\""), std::string::npos) << run.out;
  // The shown title is the first 31 bytes of the stored one, here "A title longer than the
  // program".
  EXPECT_NE(run.out.find("\"title_shown\":\"" + recipe.title.substr(0, 31) + "\""), std::string::npos) << run.out;
}

TEST_F(CommandLineTest, AnEmptyTitleIsAnEmptyTitle) {
  WriteAll(Path("a.txt"), Bytes("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
  // A stand-in for the Windows program, which a build without the cross compiler lacks.
  WriteAll(Path("stub.exe"), testing::BuildPe({{testing::Named("ZEFAFILE"), testing::Named("BLOCK0"), 0x411, Bytes("stand-in")}},
                                              false)
                                 .bytes);
  // The equals sign attaches the empty value to --title, so the option does not take the next
  // argument as its title.
  ToolRun pack = Kovessa("pack --stub stub.exe --title= --no-compress -o out.exe -k 'correct horse' a.txt");
  ASSERT_EQ(pack.status, 0) << pack.err;
  ToolRun info = Kovessa("info out.exe");
  // The newline right after the padding proves that nothing, such as a default or the file's name,
  // was put in place of the empty title.
  EXPECT_NE(info.out.find("title:      \n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("compressed: no"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace kovessa
