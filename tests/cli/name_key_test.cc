// `kovessa name-key` and `--name-key auto` on containers made with a name key other than the
// build's: the printed key and names, the confidence on thin evidence, container keys as
// evidence, and auto on every kind of source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "container/name_key.h"
#include "creator/container_writer.h"
#include "tests/cli/container_forms.h"
#include "tests/cli/tool_run.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;
using testing::ToolRun;

constexpr const char* FOREIGN_NAME_KEY = "q7#Lm-Other.Bld!";

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

class NameKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kovessa::testing::MakeUniqueTempFolder("kovessa-namekey");
  }
  void TearDown() override { fs::remove_all(root_); }

  ToolRun Kovessa(const std::string& arguments) { return testing::RunKovessa(root_, arguments); }
  static std::string Quoted(const fs::path& path) { return testing::ShellQuoted(path); }

  // A raw container stream with these names, made with the foreign name key (or another).
  fs::path Container(const std::string& file, const std::vector<std::string>& names,
                     const std::string& key = "sesame", const std::string& nameKey = FOREIGN_NAME_KEY) {
    ContainerRecipe recipe;
    recipe.flags = COMPRESSED_FLAG;
    recipe.key = key;
    recipe.nameKey = nameKey;
    for (const std::string& name : names) recipe.files.push_back({name, Bytes("contents of " + name)});
    testing::WriteFile(root_ / file, WriteContainerStream(recipe));
    return root_ / file;
  }

  fs::path root_;
};

// Key characters a name of `length` bytes reaches must be right; the others are shown as "?".
void ExpectKeyLine(const std::string& line, std::size_t longest) {
  ASSERT_EQ(line.size(), 16u) << line;
  for (std::size_t p = 0; p < 16; ++p) {
    EXPECT_EQ(line[p], p < longest ? FOREIGN_NAME_KEY[p] : '?') << "position " << p << " of " << line;
  }
}

const std::vector<std::vector<std::string>> POOL = {
    {"Annual report 1998.doc", "readme.txt", "photo_0012.jpg", "invoice-2004-03.pdf"},
    {"setup.exe", "budget plan.xls", "minutes of the meeting.doc", "map.bmp"},
    {"letter to customers.txt", "price list 2003.xls", "logo.gif", "install notes.txt"},
};

TEST_F(NameKeyTest, PooledContainersGiveTheKeyAndTheirNames) {
  std::string arguments = "name-key";
  for (std::size_t c = 0; c < POOL.size(); ++c) {
    arguments += " " + Quoted(Container("c" + std::to_string(c) + ".kvs", POOL[c]));
  }
  const ToolRun run = Kovessa(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Split(run.out, '\n');
  ASSERT_EQ(lines.size(), 1 + POOL.size()) << run.out;
  ExpectKeyLine(lines[0], 16);
  for (std::size_t c = 0; c < POOL.size(); ++c) {
    const std::vector<std::string> fields = Split(lines[1 + c], '\t');
    ASSERT_EQ(fields.size(), 2 + POOL[c].size()) << lines[1 + c];
    EXPECT_EQ(fields[0], (root_ / ("c" + std::to_string(c) + ".kvs")).string());
    EXPECT_GE(std::stoi(fields[1]), 90) << lines[1 + c];
    EXPECT_EQ(fields[1].back(), '%');
    for (std::size_t n = 0; n < POOL[c].size(); ++n) EXPECT_EQ(fields[2 + n], POOL[c][n]);
  }
  // The key found opens the containers' names for the other commands.
  const ToolRun info = Kovessa("info " + Quoted(root_ / "c1.kvs") + " --name-key '" + lines[0] + "'");
  EXPECT_NE(info.out.find("minutes of the meeting.doc"), std::string::npos) << info.out;
  EXPECT_EQ(info.err, "");
}

TEST_F(NameKeyTest, ThinEvidenceIsSaidPlainly) {
  struct Case {
    std::vector<std::string> names;
    std::size_t longest;
  };
  for (const Case& thin : {Case{{"a.txt"}, 5}, Case{{"notes"}, 5}, Case{{"x"}, 1}}) {
    const ToolRun run = Kovessa("name-key " + Quoted(Container("thin.kvs", thin.names)));
    EXPECT_EQ(run.status, 4) << run.out << run.err;
    const std::vector<std::string> lines = Split(run.out, '\n');
    ASSERT_EQ(lines.size(), 2u) << run.out;
    ASSERT_EQ(lines[0].size(), 16u);
    EXPECT_EQ(lines[0].substr(thin.longest), std::string(16 - thin.longest, '?'));
    EXPECT_LT(std::stoi(Split(lines[1], '\t')[1]), 70) << lines[1];  // pooled names give 90 and more
    EXPECT_NE(run.err.find("too thin"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("unknown"), std::string::npos) << run.err;
  }
}

TEST_F(NameKeyTest, ContainerKeysOpenTheFilesContents) {
  // One container of three names: the data's signatures tell the extensions.
  ContainerRecipe recipe;
  recipe.key = "sesame";
  recipe.nameKey = FOREIGN_NAME_KEY;
  recipe.files = {{"scan_0003.pdf", Bytes("%PDF-1.3\n%\xE2\xE3\xCF\xD3\n")},
                  {"holiday.png", Bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR")},
                  {"songs.zip", Bytes("PK\x03\x04\x14\0\0\0\x08\0")}};
  testing::WriteFile(root_ / "one.kvs", WriteContainerStream(recipe));
  const ToolRun keyed = Kovessa("name-key -k wrong -k sesame " + Quoted(root_ / "one.kvs"));
  ASSERT_NE(keyed.status, 2) << keyed.err;
  EXPECT_EQ(keyed.err.find("no given key opens it"), std::string::npos) << keyed.err;
  const std::vector<std::string> fields = Split(Split(keyed.out, '\n')[1], '\t');
  ASSERT_EQ(fields.size(), 5u) << keyed.out;
  // Three short names leave their first characters open; their ends are what the data tells.
  EXPECT_TRUE(fields[2].ends_with("_0003.pdf")) << fields[2];
  EXPECT_TRUE(fields[3].ends_with("day.png")) << fields[3];
  EXPECT_TRUE(fields[4].ends_with("s.zip")) << fields[4];

  const ToolRun refused = Kovessa("name-key -k wrong " + Quoted(root_ / "one.kvs"));
  EXPECT_NE(refused.err.find("no given key opens it"), std::string::npos) << refused.err;
  const ToolRun missingKeyFile = Kovessa("name-key --key-file " + Quoted(root_ / "absent") + " " + Quoted(root_ / "one.kvs"));
  EXPECT_EQ(missingKeyFile.status, 2);
  EXPECT_EQ(missingKeyFile.out, "");
}

TEST_F(NameKeyTest, UnusableContainersAreNamedAndTheRestStillCount) {
  std::string arguments = "name-key";
  for (std::size_t c = 0; c < POOL.size(); ++c) {
    arguments += " " + Quoted(Container("c" + std::to_string(c) + ".kvs", POOL[c]));
  }
  testing::WriteFile(root_ / "junk.kvs", Bytes("not a container at all"));
  const ToolRun run = Kovessa(arguments + " " + Quoted(root_ / "junk.kvs") + " " + Quoted(root_ / "absent.kvs"));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("junk.kvs"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("absent.kvs"), std::string::npos) << run.err;
  const std::vector<std::string> lines = Split(run.out, '\n');
  ASSERT_EQ(lines.size(), 1 + POOL.size()) << run.out;
  ExpectKeyLine(lines[0], 16);
}

TEST_F(NameKeyTest, NamesArePrintedWithControlCharactersEscaped) {
  std::vector<std::string> names = POOL[0];
  names.push_back("red\x1B[31m.txt");
  names.push_back("two\nlines.txt");
  const ToolRun run = Kovessa("name-key " + Quoted(Container("c.kvs", names)) + " " +
                              Quoted(Container("d.kvs", POOL[1])) + " " + Quoted(Container("e.kvs", POOL[2])));
  EXPECT_EQ(run.out.find('\x1B'), std::string::npos);
  const std::vector<std::string> lines = Split(run.out, '\n');
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_NE(lines[1].find("red\\x1b[31m.txt"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("two\\x0alines.txt"), std::string::npos) << lines[1];
}

// One container with enough names to recover its key alone.
const std::vector<std::string> RICH = {
    "Annual report 1998.doc", "readme.txt",      "photo_0012.jpg", "invoice-2004-03.pdf",
    "setup.exe",              "budget plan.xls", "map.bmp",        "letter to customers.txt",
    "price list 2003.xls",    "logo.gif",        "install notes.txt", "minutes of the meeting.doc"};

TEST_F(NameKeyTest, AutoReadsEveryKindOfSource) {
  ContainerRecipe recipe;
  recipe.flags = COMPRESSED_FLAG;
  recipe.key = "sesame";
  recipe.nameKey = FOREIGN_NAME_KEY;
  for (const std::string& name : RICH) recipe.files.push_back({name, Bytes("contents of " + name)});
  for (const fs::path& container : testing::WriteEveryForm(recipe, root_)) {
    const ToolRun info = Kovessa("info --name-key auto " + Quoted(container));
    ASSERT_EQ(info.status, 0) << container << info.err;
    for (const std::string& name : RICH) EXPECT_NE(info.out.find(name), std::string::npos) << container << name;
    EXPECT_NE(info.err.find("name key recovered from the names"), std::string::npos) << info.err;
    EXPECT_EQ(info.err.find("do not look right"), std::string::npos) << info.err;

    const fs::path out = root_ / ("out-" + container.filename().string());
    const ToolRun extract = Kovessa("extract --name-key auto -k sesame -o " + Quoted(out) + " " + Quoted(container));
    ASSERT_EQ(extract.status, 0) << container << extract.err;
    for (const std::string& name : RICH) EXPECT_TRUE(fs::exists(out / name)) << container << name;

    const ToolRun test = Kovessa("test --name-key auto -k sesame " + Quoted(container));
    EXPECT_EQ(test.status, 0) << container << test.err;
    EXPECT_NE(test.out.find("minutes of the meeting.doc"), std::string::npos) << test.out;
  }
}

TEST_F(NameKeyTest, ANameUnwritableUnderTheRecoveredKeyLosesNoData) {
  std::vector<std::string> names = RICH;
  names.push_back("tab\tinside.txt");
  const ToolRun run = Kovessa("extract --name-key auto -k sesame -o " + Quoted(root_ / "out") + " " +
                              Quoted(Container("c.kvs", names)));
  EXPECT_NE(run.status, 2) << run.err;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(root_ / "out")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, names.size()) << run.out << run.err;
  for (const std::string& name : RICH) EXPECT_TRUE(fs::exists(root_ / "out" / name)) << name;
}

TEST_F(NameKeyTest, ForeignNamesAreWarnedAbout) {
  const fs::path foreign = Container("foreign.kvs", RICH);
  struct Case {
    std::string command;
    bool warned;
  };
  const std::string out = Quoted(root_ / "out");
  for (const Case& c : {Case{"info " + Quoted(foreign), true},
                        Case{"extract -k sesame -o " + out + " " + Quoted(foreign), true},
                        Case{"info --name-key '" + std::string(FOREIGN_NAME_KEY) + "' " + Quoted(foreign), false},
                        Case{"info --name-key auto " + Quoted(foreign), false}}) {
    const ToolRun run = Kovessa(c.command);
    EXPECT_EQ(run.err.find("the names do not look right: the container may come from another build; try "
                           "`kovessa name-key`") != std::string::npos,
              c.warned)
        << c.command << "\n" << run.err;
  }
  ContainerRecipe own;
  own.key = "sesame";
  own.files = {{"readme.txt", Bytes("hi")}};
  testing::WriteFile(root_ / "own.kvs", WriteContainerStream(own));
  EXPECT_EQ(Kovessa("info " + Quoted(root_ / "own.kvs")).err, "");
}

// The warning judges the names as the build's key gives them, and stays silent when a few name
// bytes are all there is: they fit a wrong key about as well as the right one.
TEST_F(NameKeyTest, TheWarningNeedsImplausibleNamesAndEnoughOfThem) {
  struct Case {
    std::string what;
    std::string nameKey;  // empty: the build's
    std::vector<std::string> names;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"plain names", "", {"readme.txt", "photo_0012.jpg", "budget plan.xls"}, false},
      {"one short name", "", {"r.bin"}, false},
      {"code page 932 name", "", {"\x89\xEF\x8B\x63.xls"}, false},
      {"digits and capitals", "", {"P01031390.JPG", "DSC_0042.JPG"}, false},
      {"noise as names", "", {"\x01\x9c\xfe\x13\x7f\xa0\x05\xee\x02\x11\x1b"}, true},
      {"foreign key, many names", FOREIGN_NAME_KEY, RICH, true},
      {"foreign key, one long name", FOREIGN_NAME_KEY, {"Annual report 1998.doc"}, true},
      {"foreign key, one short name", FOREIGN_NAME_KEY, {"r.bin"}, false},
      {"foreign key, two tiny names", FOREIGN_NAME_KEY, {"a.c", "b.h"}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ContainerRecipe recipe;
    recipe.key = "sesame";
    recipe.nameKey = c.nameKey;
    for (const std::string& name : c.names) recipe.files.push_back({name, Bytes("contents of " + name)});
    const fs::path container = root_ / ("c" + std::to_string(i) + ".kvs");
    testing::WriteFile(container, WriteContainerStream(recipe));
    const fs::path out = root_ / ("out" + std::to_string(i));
    for (const std::string& command : {"info " + Quoted(container),
                                       "extract -j 1 -k sesame -o " + Quoted(out) + " " + Quoted(container)}) {
      const ToolRun run = Kovessa(command);
      EXPECT_EQ(run.err.find("the names do not look right") != std::string::npos, c.warned)
          << c.what << ": " << command << "\n" << run.err;
    }
  }
}

// Each -k and --key-file takes one value: the containers after it are containers, and all of
// them are analysed.
TEST_F(NameKeyTest, KeyOptionsTakeOneValueEach) {
  std::vector<std::string> containers;
  for (std::size_t c = 0; c < POOL.size(); ++c) {
    containers.push_back(Quoted(Container("c" + std::to_string(c) + ".kvs", POOL[c])));
  }
  testing::WriteFile(root_ / "key.txt", Bytes("sesame\n"));
  const std::string keyFile = Quoted(root_ / "key.txt");
  struct Case {
    std::string arguments;
    bool keyOpens;
  };
  const std::string& a = containers[0];
  const std::string& b = containers[1];
  const std::string& c = containers[2];
  for (const Case& option : {Case{"-k sesame " + a + " " + b + " " + c, true},
                             Case{"--key-file " + keyFile + " " + a + " " + b + " " + c, true},
                             Case{a + " -k sesame " + b + " " + c, true},
                             Case{"-k wrong -k sesame " + a + " " + b + " " + c, true},
                             Case{"--key=sesame --key-file " + keyFile + " " + a + " " + b + " " + c, true},
                             Case{"-k wrong " + a + " " + b + " " + c, false}}) {
    const ToolRun run = Kovessa("name-key " + option.arguments);
    ASSERT_NE(run.status, 2) << option.arguments << "\n" << run.err;
    const std::vector<std::string> lines = Split(run.out, '\n');
    ASSERT_EQ(lines.size(), 4u) << option.arguments << "\n" << run.out << run.err;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(Split(lines[1 + i], '\t')[0], (root_ / ("c" + std::to_string(i) + ".kvs")).string()) << option.arguments;
    }
    EXPECT_EQ(run.err.find("no given key opens it") == std::string::npos, option.keyOpens) << option.arguments << run.err;
  }
}

// Containers this build packs: `--name-key auto` and `name-key` keep the build's own key, whatever
// kind of names they hold, and say so.
TEST_F(NameKeyTest, TheBuildsOwnKeyIsKeptOnItsOwnContainers) {
  struct Case {
    std::vector<std::string> names;  // as stored, code page 932
    std::vector<std::string> shown;  // as printed, UTF-8; empty: the same
  };
  const std::vector<Case> cases = {
      {{"Welcome.txt"}, {}},
      {{"data1.csv", "data2.csv", "data3.csv"}, {}},
      {{"report1.doc"}, {}},
      {{"QUARTE46.EXE", "MEMBERRO.JPG"}, {}},
      {{"\x8B\x63\x8E\x96\x98\x5E" "2.pdf"}, {"\u8B70\u4E8B\u9332" "2.pdf"}},  // 議事録2.pdf
      {{"\xC3\xDE\xB0\xC0\x81\x69\x8D\xC5\x8F\x49\x81\x6A.csv"},
       {"\uFF83\uFF9E\uFF70\uFF80\uFF08\u6700\u7D42\uFF09.csv"}},  // ﾃﾞｰﾀ（最終）.csv
      {{"x"}, {}},
      {{"q8#Zr!kP2w.~", "J;f0 e@V"}, {}},
      {{"order form 1998.zip", "CV - John Smith.doc", "Thumbs.db"}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::vector<std::string>& shown = cases[i].shown.empty() ? cases[i].names : cases[i].shown;
    const fs::path container = Container("own" + std::to_string(i) + ".kvs", cases[i].names, "sesame", "");
    const ToolRun info = Kovessa("info --name-key auto " + Quoted(container));
    ASSERT_EQ(info.status, 0) << info.err;
    for (const std::string& name : shown) EXPECT_NE(info.out.find("\t" + name + "\n"), std::string::npos) << i << info.out;
    EXPECT_NE(info.err.find("name key: the build's own"), std::string::npos) << i << info.err;

    const ToolRun recovery = Kovessa("name-key " + Quoted(container));
    std::size_t nameBytes = 0;
    for (const std::string& name : cases[i].names) nameBytes += name.size();
    if (nameBytes < 8) {
      // Too few bytes to tell one key from another: recovered, exit 4, and the build's key named.
      EXPECT_EQ(recovery.status, 4) << i << recovery.err;
      EXPECT_NE(recovery.err.find("fits these names too"), std::string::npos) << i << recovery.err;
      continue;
    }
    if (i == 7) {
      // Random letters look like no names under any key: the recovery is thin, and says the
      // build's key may be the right one.
      EXPECT_EQ(recovery.status, 4) << i << recovery.err;
      EXPECT_NE(recovery.err.find("the build's own name key (" + std::string(BuildNameKey()) + ") gives printable names too"),
                std::string::npos) << recovery.err;
      continue;
    }
    EXPECT_EQ(recovery.status, 0) << i << recovery.err;
    const std::vector<std::string> lines = Split(recovery.out, '\n');
    ASSERT_EQ(lines.size(), 2u) << recovery.out;
    EXPECT_EQ(lines[0], BuildNameKey());
    const std::vector<std::string> fields = Split(lines[1], '\t');
    ASSERT_EQ(fields.size(), 2 + shown.size()) << lines[1];
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 2, fields.end()), shown);
    EXPECT_NE(recovery.err.find("the build's own name key already fits"), std::string::npos) << i << recovery.err;
  }
  // A name key the user names is tried first the same way.
  const fs::path foreign = Container("foreign.kvs", POOL[0]);
  const ToolRun given = Kovessa("name-key --name-key '" + std::string(FOREIGN_NAME_KEY) + "' " + Quoted(foreign));
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(Split(given.out, '\n')[0], FOREIGN_NAME_KEY);
  EXPECT_NE(given.err.find("the given name key already fits"), std::string::npos) << given.err;
}

// Evidence that repeats itself (names that differ in a number, copies of one container) or is
// short never gives wrong names with exit status 0: either the names are right or the status
// is 4.
TEST_F(NameKeyTest, RepetitiveOrThinEvidenceIsNotTrusted) {
  auto numbered = [](const std::string& before, int first, int last, int width, const std::string& after) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) {
      std::string digits = std::to_string(n);
      digits.insert(0, static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0');
      names.push_back(before + digits + after);
    }
    return names;
  };
  struct Case {
    std::string what;
    std::vector<std::string> names;
    int copies;
  };
  const std::vector<Case> cases = {
      {"report1..20.doc", numbered("report", 1, 20, 1, ".doc"), 1},
      {"chapter01..20.txt", numbered("chapter", 1, 20, 2, ".txt"), 1},
      {"scan001..010.pdf", numbered("scan", 1, 10, 3, ".pdf"), 1},
      {"data1..3.csv, 40 copies", numbered("data", 1, 3, 1, ".csv"), 40},
      {"one name", {"notes.txt"}, 1},
  };
  for (const Case& c : cases) {
    std::string arguments = "name-key";
    for (int copy = 0; copy < c.copies; ++copy) {
      arguments += " " + Quoted(Container("r" + std::to_string(copy) + ".kvs", c.names));
    }
    const ToolRun run = Kovessa(arguments);
    ASSERT_TRUE(run.status == 0 || run.status == 4) << c.what << run.err;
    const std::vector<std::string> lines = Split(run.out, '\n');
    ASSERT_EQ(lines.size(), 1u + static_cast<std::size_t>(c.copies)) << c.what;
    const std::vector<std::string> fields = Split(lines[1], '\t');
    const bool right = std::vector<std::string>(fields.begin() + 2, fields.end()) == c.names;
    EXPECT_TRUE(right || run.status == 4) << c.what << ": " << lines[1];
    if (!right) {
      EXPECT_NE(run.err.find("too thin"), std::string::npos) << c.what << run.err;
    }
  }
}

}  // namespace
}  // namespace kovessa
