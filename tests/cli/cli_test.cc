// The built `kovessa` tool run on real files in temporary directories: every kind of container
// source, wrong keys, damage, existing files, names, and the rename list.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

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
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The seed fixes the bytes, so a test can call this again with the same arguments to get the
// expected contents instead of keeping them.
std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A missing file reads as "", just like an empty one. Comparing with a non-empty text therefore
// also proves that the file exists, but an empty file needs its own fs::exists check.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole contents of an existing file. The parent directory must exist already, as the
// stream does not create it.
void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using testing::ToolRun;

// Gives each test a fresh folder in root_ and removes it with everything in it afterwards, so
// tests share no files. Paths made with Path() lie inside that folder.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kovessa::testing::MakeUniqueTempFolder("kovessa-cli");
  }
  void TearDown() override { fs::remove_all(root_); }

  // `arguments` is shell text, which is why keys stand in single quotes and paths go through
  // Quoted. `prefix` carries shell commands to run ahead of the tool, such as a ulimit.
  ToolRun Kovessa(const std::string& arguments, const std::string& input = "", int killAfterSeconds = 0,
                  const std::string& prefix = "") {
    return testing::RunKovessa(root_, arguments, input, killAfterSeconds, prefix);
  }

  fs::path Path(const std::string& name) const { return root_ / name; }
  static std::string Quoted(const fs::path& path) { return testing::ShellQuoted(path); }

  fs::path root_;
};

// The key is the same for all recipes, and the tests repeat it after -k. Tests that need the other
// setting of the flags pass 0 instead of 0x8000.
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
  // The three files cover one that spans blocks, one without any bytes and one that is tiny. Three
  // whole spans and 12345 bytes more need a fourth block, which is why info must say "4 blocks"
  // below.
  const ContainerRecipe recipe = Recipe({{"Annual report 1998.doc", Noise(3 * BLOCK_SPAN + 12345, 1)},
                                         {"empty.txt", {}},
                                         {"readme.txt", Bytes("read me\r\n")}});
  for (const fs::path& container : WriteEveryForm(recipe, root_)) {
    // Each form extracts into a directory named after it, so a file left by one form cannot
    // satisfy the checks of the next.
    const fs::path out = Path("out-" + container.filename().string());
    ToolRun run = Kovessa("extract " + Quoted(container) + " -o " + Quoted(out) + " -k 'correct horse'");
    ASSERT_EQ(run.status, 0) << container << "\n" << run.err;
    EXPECT_EQ(ReadAll(out / "Annual report 1998.doc"), std::string(recipe.files[0].data.begin(), recipe.files[0].data.end()))
        << container;
    EXPECT_EQ(ReadAll(out / "readme.txt"), "read me\r\n");
    EXPECT_TRUE(fs::exists(out / "empty.txt"));
    EXPECT_FALSE(fs::exists(out / "InFile.dat"));
    EXPECT_FALSE(fs::exists(out / "ZEF18~40.TMP"));
    // The two checks above name known working files; the count of 3 also catches a leftover of any
    // other name.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
    // What is printed is what lies on disk.
    EXPECT_NE(run.out.find((out / "Annual report 1998.doc").string()), std::string::npos) << run.out;

    // No key is given here: the title, the file names and the block count must be readable without
    // one.
    ToolRun info = Kovessa("info " + Quoted(container));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Test container"), std::string::npos);
    EXPECT_NE(info.out.find("Annual report 1998.doc"), std::string::npos);
    EXPECT_NE(info.out.find("4 blocks"), std::string::npos) << info.out;
  }
}

// The key differs from the right one in the case of its first letter only, so this also shows that
// keys are compared by case.
TEST_F(CliTest, WrongKeyWritesNothing) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}})));
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " -k 'Correct horse'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("wrong key"), std::string::npos) << run.err;
  // Passes when the directory was never made and also when it was made but stayed empty; a single
  // entry in it fails the test.
  EXPECT_FALSE(fs::exists(Path("out")) && !fs::is_empty(Path("out")));
}

// The key file holds two lines. Only the first is the key, without its carriage return and line
// feed; taking more would make the key wrong and the status 1.
TEST_F(CliTest, KeyFromAFileOrAPipe) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}})));
  WriteAll(Path("key"), Bytes("correct horse\r\nsecond line\n"));
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " --key-file " + Quoted(Path("key")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadAll(Path("out") / "a.txt"), "alpha");
  // Without a terminal and without a key option there is no key to take.
  ToolRun none = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out2")), "correct horse\n");
  // The right key was waiting on standard input, so status 2 shows that a pipe is not read for a
  // key, rather than that the key was refused.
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
  // 40 bytes end the stream early on, while cutting 100 bytes from the end leaves the start whole
  // and hits only the data. The third input is 200 bytes long and its offset at 0x3C is 0xF0 =
  // 240, so the header it points to would begin behind the end.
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
    // Extracting must fail for each case, but info may succeed or refuse, as what it shows need
    // not touch the damaged part. A crash or any other status still fails.
    EXPECT_TRUE(info.status == 0 || info.status == 2) << c.name;
  }
  ToolRun missing = Kovessa("info " + Quoted(Path("no-such-file")));
  EXPECT_EQ(missing.status, 2);
  // An executable without container blocks.
  WriteAll(Path("plain.exe"), testing::BuildPe({{testing::Numbered(6), testing::Numbered(1), 0, Bytes("x")}}, false).bytes);
  ToolRun plain = Kovessa("info " + Quoted(Path("plain.exe")));
  EXPECT_EQ(plain.status, 2);
  // The file is a well-formed executable with one unrelated resource, so the message must name the
  // block that was looked for and not complain about the format.
  EXPECT_NE(plain.err.find("BLOCK0"), std::string::npos) << plain.err;
}

TEST_F(CliTest, ExistingFilesFollowTheOverwriteChoice) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"one.txt", Bytes("new one")}, {"two.txt", Bytes("new two")},
                                                       {"three.txt", Bytes("new three")}})));
  struct Case {
    std::string option;
    std::string answers;
    std::string files;  // which of one, two, three are new afterwards: "ny-" style, y new, n old
    int status;         // 3 whenever a file was kept
    std::string keptNamed;  // a file that standard error must name as kept ("" for none)
  };
  // Answers are used up one line for each existing file, in container order. "y\nno\ny\n" replaces
  // one.txt, keeps two.txt and replaces three.txt, hence "yny", status 3 and two.txt named as
  // kept. The case of a letter matters: "n" refuses one file, "N" that one and all later ones.
  const Case cases[] = {
      {"--overwrite yes", "", "yyy", 0, ""},
      {"--overwrite no", "", "nnn", 3, ""},
      {"--overwrite no -q", "", "nnn", 3, ""},
      // No terminal and no --overwrite: kept, and said so even with -q.
      {"-q", "", "nnn", 3, "two.txt"},
      {"", "", "nnn", 3, "three.txt"},
      {"--overwrite ask", "y\nno\ny\n", "yny", 3, "two.txt"},
      {"--overwrite ask", "yes\n", "ynn", 3, "two.txt"},  // the end of input answers no
      {"--overwrite ask", "n\nA\n", "nyy", 3, "one.txt"},  // all: this one and every later one
      {"--overwrite ask", "y\nN\n", "ynn", 3, "three.txt"},  // none: this one and every later one
      {"--overwrite ask", "all\n", "yyy", 0, ""},
  };
  int round = 0;
  const char* names[] = {"one.txt", "two.txt", "three.txt"};
  const char* stems[] = {"one", "two", "three"};
  for (const Case& c : cases) {
    const fs::path out = Path("out" + std::to_string(round++));
    fs::create_directories(out);
    // Old and new contents differ only in their first word, so each comparison below tells at once
    // whether that file was replaced or kept.
    for (int i = 0; i < 3; ++i) WriteAll(out / names[i], Bytes(std::string("old ") + stems[i]));
    ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(out) + " -k 'correct horse' " + c.option, c.answers);
    EXPECT_EQ(run.status, c.status) << c.option << " " << c.answers << run.err;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ReadAll(out / names[i]), std::string(c.files[static_cast<std::size_t>(i)] == 'y' ? "new " : "old ") + stems[i])
          << c.option << " " << c.answers;
    }
    // The message must hold the resolved path, so the expected one goes through fs::canonical; a
    // temporary folder reached through a link would otherwise not match.
    if (!c.keptNamed.empty()) {
      EXPECT_NE(run.err.find("kept the existing " + (fs::canonical(out) / c.keptNamed).string()), std::string::npos)
          << c.option << run.err;
    }
    // The three names existed before the run, so a count above 3 means that a working file or a
    // second copy was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3) << c.option;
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
  // The container holds code page 932 bytes, while the name on disk is the UTF-8 of this source
  // text. The half-width letters at the end are single bytes in the container (CC A7 B2 D9), so
  // one name mixes both widths.
  EXPECT_EQ(ReadAll(Path("out") / "日本語のﾌｧｲﾙ.txt"), "nihongo");
  EXPECT_EQ(ReadAll(Path("out") / "表.txt"), "hyou");
  EXPECT_EQ(ReadAll(Path("out") / "escape.txt"), "stay inside");
  // From out, two steps up lead to the parent of root_, which is where the name would land if its
  // directory parts were followed. Only its last part may be used, inside out.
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
  // The short name takes seven characters with the space left out, "Annualr", then a digit and the
  // extension. A name without an extension follows the same pattern, and a.txt is short enough to
  // stay as it is.
  EXPECT_EQ(ReadAll(Path("short") / "Annualr0.doc"), "report");
  EXPECT_EQ(ReadAll(Path("short") / "READMEF0"), "first");
  // The list starts with the number of entries as two bytes, low byte first. Each entry has the
  // short name and the stored name, each behind a length byte (0x0C = 12, 0x16 = 22), and then a
  // state byte. The literals are split because in "\x0CA" the letter A would be read as a further
  // hex digit.
  const std::string list = std::string("\x03\x00", 2) + "\x0C" "Annualr0.doc" "\x16" "Annual report 1998.doc" +
                           std::string(1, '\0') + "\x08" "READMEF0" "\x11" "READMEFIRSTPLEASE" + std::string(1, '\0') +
                           "\x05" "a.txt" "\x05" "a.txt" + std::string(1, '\0');
  EXPECT_EQ(ReadAll(Path("short") / "InFile.dat"), list);

  // The same container without --short-names: the files must end under their stored names, and no
  // short-name copy may remain.
  ToolRun renamed = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("long")) + " -k 'correct horse' --keep-list");
  ASSERT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_EQ(ReadAll(Path("long") / "Annual report 1998.doc"), "report");
  EXPECT_FALSE(fs::exists(Path("long") / "Annualr0.doc"));
  // Only the state bytes differ from the first list. The first one lies behind the count, two
  // length bytes and both names: 2 + 1 + 12 + 1 + 22 = 38. The second follows 1 + 1 + 8 + 1 + 17 =
  // 28 bytes later, at 66, and the third is the last byte. Renamed files get 2, and a.txt, whose
  // two names are equal, gets 1.
  std::string states = list;
  // nameState: long, long, same.
  states[2 + 1 + 12 + 1 + 22] = 2;
  states[2 + 1 + 12 + 1 + 22 + 1 + 1 + 8 + 1 + 17] = 2;
  states.back() = 1;
  EXPECT_EQ(ReadAll(Path("long") / "InFile.dat"), states);
}

TEST_F(CliTest, ALongNameAlreadyPresentFollowsTheOverwriteChoice) {
  // The question is about the name the file will have; "no" leaves no short-name copy behind.
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"Annual report 1998.doc", Bytes("report")}})));
  struct Case {
    std::string option;
    std::string contents;
  };
  for (const Case& c : {Case{"--overwrite no", "someone else's"}, Case{"--overwrite yes", "report"}}) {
    // Drops the 12 characters of "--overwrite ", which gives the directories "outno" and "outyes".
    const fs::path out = Path("out" + c.option.substr(12));
    fs::create_directories(out);
    WriteAll(out / "Annual report 1998.doc", Bytes("someone else's"));
    ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(out) + " -k 'correct horse' " + c.option);
    EXPECT_EQ(run.status, c.option == "--overwrite no" ? 3 : 0) << run.err;  // 3: a file was kept
    EXPECT_EQ(ReadAll(out / "Annual report 1998.doc"), c.contents) << c.option;
    // One entry means that neither choice leaves the short-name file next to the stored name.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1) << c.option;
  }
}

// Help is an answer, so it goes to standard output with status 0. Bad arguments give 2, the same
// status as a container that cannot be read.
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

// --- A hostile target directory, hostile names, faults and signals ---

// The names of the directory's entries, sorted.
std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  // Directory order is not fixed, and the tests compare with literal lists. The sort goes by byte
  // value, so capitals come first: "InFile.dat", "ZEF18~40.TMP", "a.txt".
  std::sort(names.begin(), names.end());
  return names;
}

// Three of the five stored names are taken by things that are no regular files, one by a hard
// link, and d.txt is free. A run must skip the first three with status 3 and still write the other
// two, whatever the options say.
TEST_F(CliTest, PlantedLinksAndFifosAreNeverOpenedOrWrittenThrough) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}, {"b.txt", Bytes("beta")},
                                                        {"c.txt", Bytes("gamma")}, {"d.txt", Bytes("delta")},
                                                        {"e.txt", Bytes("epsilon")}})));
  const fs::path out = Path("out");
  fs::create_directories(out);
  WriteAll(Path("outside.txt"), Bytes("must stay"));
  WriteAll(Path("hard-outside.txt"), Bytes("must stay too"));
  fs::create_symlink(Path("outside.txt"), out / "a.txt");       // a link to a file
  fs::create_symlink(Path("created-outside.txt"), out / "c.txt");  // a link to nothing
  ASSERT_EQ(::mkfifo((out / "b.txt").c_str(), 0600), 0);            // a FIFO would hang an open
  WriteAll(Path("list-outside"), Bytes("my list"));
  fs::create_symlink(Path("list-outside"), out / "InFile.dat");
  for (const char* options : {"--overwrite yes", "--overwrite yes --keep-list", "--overwrite yes --short-names"}) {
    // A hard link is a file like any other: "yes" replaces the name, never the file it shares.
    fs::remove(out / "e.txt");
    // Made anew in each round, because the run before replaced this name with a file of its own
    // and so ended the sharing.
    fs::create_hard_link(Path("hard-outside.txt"), out / "e.txt");
    // The 20 is a time limit in seconds: a tool that hangs while opening the FIFO is killed and
    // fails the status check instead of blocking the whole suite.
    ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(out) + " -k 'correct horse' " + options,
                          "", 20);
    EXPECT_EQ(run.status, 3) << options << "\n" << run.err;
    EXPECT_EQ(ReadAll(Path("outside.txt")), "must stay");
    EXPECT_EQ(ReadAll(Path("list-outside")), "my list");
    // fs::exists follows links, so the file outside is asked for by its own path: writing through
    // the dangling link would have created it.
    EXPECT_FALSE(fs::exists(Path("created-outside.txt")));
    EXPECT_TRUE(fs::is_fifo(out / "b.txt"));
    // Replacing a link with a regular file would leave the outside file whole and pass the checks
    // above, so the links themselves must still be there.
    EXPECT_TRUE(fs::is_symlink(out / "a.txt") && fs::is_symlink(out / "c.txt"));
    EXPECT_EQ(ReadAll(out / "d.txt"), "delta");
    EXPECT_EQ(ReadAll(out / "e.txt"), "epsilon");
    EXPECT_EQ(ReadAll(Path("hard-outside.txt")), "must stay too");
    if (std::string(options).find("short") == std::string::npos) {
      for (const char* name : {"\"a.txt\": not written", "\"b.txt\": not written", "\"c.txt\": not written"}) {
        EXPECT_NE(run.err.find(name), std::string::npos) << options << ": " << name << "\n" << run.err;
      }
    }
    // Without this, the "delta" of this round would satisfy the check of the next one even if that
    // run wrote nothing.
    fs::remove(out / "d.txt");
  }
}

TEST_F(CliTest, TheContainerBeingReadIsNeverReplaced) {
  // The container's own folder as the target, with a stored file of the container's name; and
  // a folder of blocks as both container and target (a file in it that is no block is the
  // user's, and is overwritten like any other).
  const ContainerRecipe recipe = Recipe({{"c.kvs", Bytes("not the container")}, {"BLOCK0", Bytes("not a block")},
                                         {"other.txt", Bytes("other")}});
  const std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  WriteAll(Path("c.kvs"), stream);
  fs::create_directories(Path("blocks"));
  WriteAll(Path("blocks") / "BLOCK0", stream);
  WriteAll(Path("blocks") / "other.txt", Bytes("an older other"));
  struct Case {
    fs::path container;
    fs::path kept;
  };
  // In each round one of the stored names collides with the container. With c.kvs as the source,
  // BLOCK0 is an ordinary new file in root_; with the folder as the source, BLOCK0 is refused and
  // c.kvs is the ordinary one. other.txt must be written both times, so one refusal does not stop
  // the rest.
  for (const Case& c : {Case{Path("c.kvs"), Path("c.kvs")}, Case{Path("blocks"), Path("blocks") / "BLOCK0"}}) {
    ToolRun run = Kovessa("extract " + Quoted(c.container) + " -o " + Quoted(c.kept.parent_path()) +
                          " -k 'correct horse' --overwrite yes");
    EXPECT_EQ(run.status, 3) << run.err;
    // The stored file of that name holds quite different text, so equality with the stream proves
    // that the container was neither replaced nor cut.
    EXPECT_EQ(ReadAll(c.kept), std::string(stream.begin(), stream.end())) << c.kept;
    EXPECT_NE(run.err.find("this is the container being read"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(c.kept.parent_path() / "other.txt"), "other");
  }
}

TEST_F(CliTest, NamesThatCannotBeWrittenAsTheyStandStillGiveTheirData) {
  // A name with an escape sequence, one too long for the file system (100 two-byte characters
  // are 300 bytes of UTF-8), and a short name that is another file's stored name.
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "\x82\xA0";  // あ
  const ContainerRecipe recipe = Recipe({{"\x1b[31mred.txt", Bytes("escape")},
                                         {longName + ".txt", Bytes("long")},
                                         {"abcdefghij.txt", Bytes("first")},
                                         {"abcdefg0.txt", Bytes("second")}});
  WriteAll(Path("c.kvs"), WriteContainerStream(recipe));
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " -k 'correct horse'");
  // All four files are written, yet the status is 3: data saved under a name other than the stored
  // one counts as an incomplete result.
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(ReadAll(Path("out") / "file-01.txt"), "escape");
  // Three characters and the digit are what remains of the hundred. In the container's encoding
  // they take 6 bytes, and a fourth would make 8, more than the seven that the other short names
  // keep. On disk each is three bytes of UTF-8.
  EXPECT_EQ(ReadAll(Path("out") / "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82" "0.txt"), "long");
  EXPECT_EQ(ReadAll(Path("out") / "abcdefghij.txt"), "first");
  EXPECT_EQ(ReadAll(Path("out") / "abcdefg0.txt"), "second");
  EXPECT_NE(run.err.find("name too long for this file system"), std::string::npos) << run.err;
  // Every path printed lies on disk.
  std::istringstream printed(run.out);
  for (std::string line; std::getline(printed, line);) EXPECT_TRUE(fs::exists(line)) << line;

  ToolRun shortRun = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("short")) +
                             " -k 'correct horse' --short-names");
  EXPECT_EQ(shortRun.status, 3) << shortRun.err;  // the first name still needs its made-up name
  // abcdefghij.txt would shorten to abcdefg0.txt, but that is the stored name of the fourth file.
  // The digit therefore moves on to 1, even though the file that owns the name comes later in the
  // container.
  EXPECT_EQ(ReadAll(Path("short") / "abcdefg1.txt"), "first");
  EXPECT_EQ(ReadAll(Path("short") / "abcdefg0.txt"), "second");
}

TEST_F(CliTest, AContainerOfAnotherNameKeyStillGivesEveryFilesData) {
  // Its names unscramble to noise: whatever cannot be written as it stands gets a made-up name,
  // and every file's bytes reach the disk.
  ContainerRecipe recipe = Recipe({{"first.txt", Bytes("one")}, {"second.txt", Bytes("two")},
                                   {"third.txt", Bytes("three")}, {"Annual report 1998.doc", Bytes("four")}});
  recipe.nameKey = "Another.NameKey!";
  WriteAll(Path("c.kvs"), WriteContainerStream(recipe));
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " -k 'correct horse'");
  // Both results are allowed, since it depends on the unscrambled bytes whether a name can be
  // written as it stands.
  EXPECT_TRUE(run.status == 0 || run.status == 3) << run.err;
  // The names cannot be foretold, so only contents are compared. Equality of the multisets rules
  // out a lost file, a doubled one and any leftover.
  std::multiset<std::string> contents;
  for (const auto& entry : fs::directory_iterator(Path("out"))) contents.insert(ReadAll(entry.path()));
  EXPECT_EQ(contents, (std::multiset<std::string>{"four", "one", "three", "two"}));
}

TEST_F(CliTest, ExistingListAndOldTemporaryNameAreTheUsersFiles) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"ZEF18~40.TMP", Noise(5000, 4)}, {"a.txt", Bytes("alpha")}})));
  const fs::path out = Path("out");
  fs::create_directories(out);
  WriteAll(out / "InFile.dat", Bytes("my list"));
  // The first run writes both stored files and has no list to keep. The second asks for a list,
  // but its name is taken by the user's file, which must win; both stored files exist by then and
  // are kept as well.
  for (const char* options : {"--overwrite yes", "--keep-list --overwrite no"}) {
    ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(out) + " -k 'correct horse' " + options);
    // The second run keeps the files the first one wrote: not everything was written.
    EXPECT_EQ(run.status, std::string(options) == "--overwrite yes" ? 0 : 3) << options << run.err;
    EXPECT_EQ(ReadAll(out / "InFile.dat"), "my list") << options;
    const auto noise = Noise(5000, 4);
    EXPECT_EQ(ReadAll(out / "ZEF18~40.TMP"), std::string(noise.begin(), noise.end()));
    // The exact entry list shows that the tool did not put its own list or a working file under
    // some other name.
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"InFile.dat", "ZEF18~40.TMP", "a.txt"})) << options;
  }
}

// The stored names differ, so the two runs could meet only in working files inside the shared
// directory. Noise from different seeds makes any mixing of their bytes show.
TEST_F(CliTest, TwoRunsIntoOneDirectoryKeepTheirOwnBytes) {
  const auto one = Noise(3 * BLOCK_SPAN, 11);
  const auto two = Noise(3 * BLOCK_SPAN, 12);
  WriteAll(Path("one.kvs"), WriteContainerStream(Recipe({{"one.bin", one}})));
  WriteAll(Path("two.kvs"), WriteContainerStream(Recipe({{"two.bin", two}})));
  const std::string tool = Quoted(KOVESSA_TOOL);
  const std::string common = " -o " + Quoted(Path("out")) + " -k 'correct horse' -q";
  // The shell starts both tools in the background and then waits. A wait without operands returns
  // 0 whatever they returned, so the comparisons below are what tests their work.
  const std::string command = tool + " extract " + Quoted(Path("one.kvs")) + common + " & " + tool + " extract " +
                              Quoted(Path("two.kvs")) + common + " & wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadAll(Path("out") / "one.bin"), std::string(one.begin(), one.end()));
  EXPECT_EQ(ReadAll(Path("out") / "two.bin"), std::string(two.begin(), two.end()));
  EXPECT_EQ(Entries(Path("out")), (std::vector<std::string>{"one.bin", "two.bin"}));
}

TEST_F(CliTest, ASizeLimitIsAWriteFailureOfThatFileOnly) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"small.txt", Bytes("small")}, {"big.bin", Noise(200000, 5)},
                                                        {"after.txt", Bytes("after")}})));
  // A shell counts this limit in units of 512 or 1024 bytes, so 64 means 32768 or 65536 bytes.
  // Either is well below the 200000 of big.bin and well above the two small files.
  ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(Path("out")) + " -k 'correct horse'", "",
                        0, "ulimit -f 64; ");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("\"big.bin\": not written: the file size limit was reached"), std::string::npos) << run.err;
  // after.txt follows the failed file in the container, so its presence shows that the run went
  // on, and the missing big.bin shows that no cut-off part was left.
  EXPECT_EQ(Entries(Path("out")), (std::vector<std::string>{"after.txt", "small.txt"}));
}

TEST_F(CliTest, AFullDiskCostsOnlyTheFilesThatDoNotFit) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path mount = Path("tmpfs");
  fs::create_directories(mount);
  // 256k is 262144 bytes, so the 400000 of big.bin cannot fit while the small files can. Where
  // mounting is not permitted the test is skipped, not failed.
  if (std::system(("mount -t tmpfs -o size=256k tmpfs " + Quoted(mount) + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"small.txt", Bytes("small")}, {"big.bin", Noise(400000, 6)},
                                                          {"after.txt", Bytes("after")}}, flags)));
    const fs::path out = mount / ("out" + std::to_string(flags));
    ToolRun run = Kovessa("extract " + Quoted(Path("c.kvs")) + " -o " + Quoted(out) + " -k 'correct horse'");
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("\"big.bin\": not written: the disk is full"), std::string::npos) << run.err;
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"after.txt", "small.txt"}));
    // Empties the small disk, so that the round with the other flags meets the same free space.
    fs::remove_all(out);
  }
  // Must come before TearDown, because remove_all cannot remove a directory that is still a mount
  // point.
  std::system(("umount " + Quoted(mount)).c_str());
}

TEST_F(CliTest, SignalsLeaveNoDecipheredDataBehind) {
  // A file large enough that the signal comes while its data is being written. Every signal
  // that would end the tool ends it through the clean-up, with 128 + the signal.
  const auto big = Noise(48 << 20, 7);
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"big.bin", big}}, 0)));
  // Signals that cannot be caught, such as SIGKILL, are not in the list, as no clean-up can run
  // for them.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                     SIGXCPU, SIGRTMIN}) {
    const fs::path out = Path("out" + std::to_string(signal));
    fs::create_directories(out);
    // Holds once the tool has a file without a name open in the target directory, that is, while
    // data is on its way but no entry shows it yet.
    const auto writing = [&](pid_t tool) { return testing::WritesUnnamedFileIn(tool, out); };
    bool seen = false;
    const int status = testing::SignalKovessaWhen({"extract", Path("c.kvs"), "-o", out, "-k", "correct horse"},
                                                  "/dev/null", writing, signal, seen);
    // If the tool ended before the condition held, an empty directory would prove nothing, so the
    // signal must really have come in the middle of the writing.
    EXPECT_TRUE(seen) << signal;
    // A clean-up that exits gives 130 for SIGINT (2) and 143 for SIGTERM (15).
    EXPECT_EQ(status, 128 + signal);
    EXPECT_TRUE(fs::is_empty(out)) << signal << ": " << (Entries(out).empty() ? "" : Entries(out)[0]);
  }
}

TEST_F(CliTest, ASignalAtTheKeyPromptGivesTheTerminalItsEchoBack) {
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}})));
  int terminal = -1;
  // The child gets a terminal of its own, because without one the tool does not ask for a key. The
  // parent keeps the other end and reads there what the child prints.
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(KOVESSA_TOOL, KOVESSA_TOOL, "test", Path("c.kvs").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait for the prompt, with echo off.
  std::string shown;
  termios settings{};
  bool prompting = false;
  // Each turn waits up to 1 ms for output and then half a millisecond more, so a prompt that never
  // comes ends the loop after some 30 seconds.
  for (int i = 0; i < 20000 && !prompting; ++i) {
    pollfd one{terminal, POLLIN, 0};
    char buffer[256];
    if (::poll(&one, 1, 0) > 0) {
      const ssize_t got = ::read(terminal, buffer, sizeof buffer);
      if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
    }
    // Both conditions are needed: a signal that comes before echo is off would find nothing to
    // restore, and the test would pass for the wrong reason.
    prompting = shown.find("Key for") != std::string::npos && ::tcgetattr(terminal, &settings) == 0 &&
                (settings.c_lflag & ECHO) == 0;
    if (!prompting) ::usleep(500);
  }
  EXPECT_TRUE(prompting) << shown;
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The tool must exit by itself with 130. Death by the signal would make WIFEXITED false, even if
  // the shell would report the same number.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
  // The parent's end is still open, so the settings can be read after the child has gone. They are
  // fetched anew, as the copy from the loop has echo off.
  ASSERT_EQ(::tcgetattr(terminal, &settings), 0);
  EXPECT_NE(settings.c_lflag & ECHO, 0u);
  ::close(terminal);
}

TEST_F(CliTest, ARunCutShortHasListedTheFilesItLeft) {
  // The first file lies whole on disk while the second is still being written when the signal
  // comes: standard output (a file here, so nothing flushes it by line) names the first already.
  WriteAll(Path("c.kvs"), WriteContainerStream(Recipe({{"small.txt", Bytes("small")}, {"big.bin", Noise(48 << 20, 8)}}, 0)));
  const fs::path out = Path("out");
  fs::create_directories(out);
  const fs::path listed = Path("listed.txt");
  // The small file's own output stays open a moment after it got its name: the unnamed file
  // looked for is one larger than it.
  const auto writingBig = [&](pid_t tool) {
    // small.txt holds 5 bytes, hence the 5: only an unnamed file larger than that counts, and that
    // is big.bin.
    return fs::exists(out / "small.txt") && testing::WritesUnnamedFileIn(tool, out, 5);
  };
  bool seen = false;
  const int status = testing::SignalKovessaWhen({"extract", Path("c.kvs"), "-o", out, "-k", "correct horse"}, listed,
                                                writingBig, SIGINT, seen);
  EXPECT_TRUE(seen);
  EXPECT_EQ(status, 128 + SIGINT);
  EXPECT_EQ(Entries(out), std::vector<std::string>{"small.txt"});
  // The whole text is compared, so a line for the unfinished big.bin would fail as surely as a
  // missing line for small.txt. The path is expected in its resolved form.
  EXPECT_EQ(ReadAll(listed), (fs::canonical(out) / "small.txt").string() + "\n");
}

}  // namespace
}  // namespace kovessa
