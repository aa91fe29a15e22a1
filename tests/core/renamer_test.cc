/*
 * Runs the rename program on a test file system and checks what it reports, which files remain and
 * which states it writes back to the list. In rename mode each entry is confirmed, renamed or
 * reported as a conflict; with " -d" on the command line the files the list names are wiped and
 * removed instead. The order of file operations is checked through the file system's log, which
 * shows steps that the final files alone would not.
 */
#include "renamer/rename_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "longnames/rename_list.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"

namespace kovessa {
namespace {

constexpr const char* kList = "O:\\OUT\\InFile.dat";

std::string Count(unsigned value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

std::string Entry(const std::string& shortName, const std::string& longName, std::uint8_t state = NAME_SHORT) {
  return static_cast<char>(shortName.size()) + shortName + static_cast<char>(longName.size()) + longName +
         static_cast<char>(state);
}

// A trailing " -d" means delete mode only if the directory before it holds a rename list and the
// directory spelled with the " -d" does not. The lists are empty files, as their presence alone
// decides here.
TEST(RenameCommandLine, TellsDeleteModeFromADirectoryNamedLikeIt) {
  TestFileSystem fs;
  fs.AddFile("O:\\OUT\\InFile.dat", "");
  fs.AddDirectory("O:\\EMPTY");
  fs.AddFile("O:\\TWO\\InFile.dat", "");
  fs.AddFile("O:\\TWO -d\\InFile.dat", "");
  fs.AddFile("O:\\InFile.dat", "");
  struct Case {
    const char* commandLine;
    const char* directory;
    int deleteMode;
  } cases[] = {
      {"O:\\OUT", "O:\\OUT", 0},
      {"O:\\OUT -d", "O:\\OUT", 1},
      {"O:\\OUT-d", "O:\\OUT-d", 0},
      {"O:\\EMPTY -d", "O:\\EMPTY -d", 0},  // no rename list there: the whole text is the directory
      {"O:\\TWO -d", "O:\\TWO -d", 0},      // both readings hold a list: the harmless one
      {"O:\\ -d", "O:\\", 1},
      {"O:\\", "O:\\", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    RenameCommand command;
    ASSERT_EQ(ParseRenameCommandLine(fs, c.commandLine, command), 1) << c.commandLine;
    EXPECT_STREQ(command.directory, c.directory) << c.commandLine;
    EXPECT_EQ(command.deleteMode, c.deleteMode) << c.commandLine;
  }
  RenameCommand command;
  // A text of 260 characters is refused with 0 rather than cut, since a cut path could name
  // another directory.
  EXPECT_EQ(ParseRenameCommandLine(fs, std::string(260, 'x').c_str(), command), 0);
}

class RenameModeTest : public ::testing::Test {
 protected:
  // Puts the list in place before the program starts, replacing what an earlier call left there.
  int Run(const std::string& list, const char* commandLine = "O:\\OUT") {
    fs.AddFile(kList, list);
    return RunRenameProgram(fs, reports, commandLine);
  }
  std::string StateBytes() { return fs.Contents(kList); }

  TestFileSystem fs;
  RecordingRenameReports reports;
};

// Equal short and long names leave nothing to rename, so the file is reported as it stands and its
// state goes from NAME_SHORT to NAME_SAME in the list.
TEST_F(RenameModeTest, SameNameIsConfirmedWithoutACopy) {
  fs.AddFile("O:\\OUT\\readme.txt", "data");
  EXPECT_EQ(Run(Count(1) + Entry("readme.txt", "readme.txt")), 1);
  EXPECT_EQ(reports.events, (std::vector<std::string>{"reset", "add readme.txt", "done"}));
  EXPECT_EQ(StateBytes(), Count(1) + Entry("readme.txt", "readme.txt", NAME_SAME));
  for (const auto& entry : fs.Log()) {
    EXPECT_EQ(entry.rfind("copy", 0), std::string::npos) << entry;
  }
}

TEST_F(RenameModeTest, FreeLongNameGetsTheFile) {
  fs.AddFile("O:\\OUT\\Annualr0.doc", "report");
  EXPECT_EQ(Run(Count(1) + Entry("Annualr0.doc", "Annual report 1998.doc")), 1);
  EXPECT_EQ(reports.events, (std::vector<std::string>{"reset", "add Annual report 1998.doc", "done"}));
  // Only the state byte differs from the list passed in: names and lengths stay, and delete mode
  // later finds the file by this state.
  EXPECT_EQ(StateBytes(), Count(1) + Entry("Annualr0.doc", "Annual report 1998.doc", NAME_LONG));
  EXPECT_EQ(fs.Files(), (std::vector<std::string>{"O:\\OUT\\Annual report 1998.doc", "O:\\OUT\\InFile.dat"}));
  EXPECT_EQ(fs.Contents("O:\\OUT\\Annual report 1998.doc"), "report");
  // Renamed in place: a copy would leave the plaintext under the short name, unwiped.
  for (const auto& entry : fs.Log()) {
    EXPECT_EQ(entry.rfind("copy", 0), std::string::npos) << entry;
  }
}

// Both entries want a long name that an existing file already has. That file keeps its contents
// and the new ones stay under their short names. The entries start with state 2, so the NAME_SHORT
// expected afterwards proves that a conflict writes the state too.
TEST_F(RenameModeTest, TakenLongNameIsAConflict) {
  fs.AddFile("O:\\OUT\\Annualr0.doc", "new");
  fs.AddFile("O:\\OUT\\Annual report 1998.doc", "old");
  fs.AddFile("O:\\OUT\\Annualr1.doc", "new too");
  EXPECT_EQ(Run(Count(2) + Entry("Annualr0.doc", "Annual report 1998.doc", 2) +
                Entry("Annualr1.doc", "Annual report 1998.doc", 2)),
            1);
  EXPECT_EQ(reports.events,
            (std::vector<std::string>{"reset", "conflict Annualr0.doc", "conflict Annualr1.doc", "done"}));
  EXPECT_EQ(StateBytes(), Count(2) + Entry("Annualr0.doc", "Annual report 1998.doc", NAME_SHORT) +
                              Entry("Annualr1.doc", "Annual report 1998.doc", NAME_SHORT));
  EXPECT_EQ(fs.Contents("O:\\OUT\\Annual report 1998.doc"), "old");
  EXPECT_EQ(fs.Contents("O:\\OUT\\Annualr0.doc"), "new");
}

// The names differ as text, so this is a rename and not the same-name case. Where case counts,
// abc.txt is free. Where it does not, the search for abc.txt finds ABC.TXT itself, which is
// reported as a conflict and left alone.
TEST_F(RenameModeTest, NamesDifferingInCaseDependOnTheFileSystem) {
  fs.AddFile("O:\\OUT\\ABC.TXT", "x");
  Run(Count(1) + Entry("ABC.TXT", "abc.txt"));
  EXPECT_EQ(reports.events, (std::vector<std::string>{"reset", "add abc.txt", "done"}));

  TestFileSystem windowsLike(true);
  RecordingRenameReports windowsReports;
  windowsLike.AddFile("O:\\OUT\\ABC.TXT", "x");
  windowsLike.AddFile(kList, Count(1) + Entry("ABC.TXT", "abc.txt"));
  RunRenameProgram(windowsLike, windowsReports, "O:\\OUT");
  EXPECT_EQ(windowsReports.events, (std::vector<std::string>{"reset", "conflict ABC.TXT", "done"}));
  EXPECT_EQ(windowsLike.Contents("O:\\OUT\\ABC.TXT"), "x");
}

TEST_F(RenameModeTest, EmptyListResetsAndIsDone) {
  EXPECT_EQ(Run(Count(0)), 1);
  EXPECT_EQ(reports.events, (std::vector<std::string>{"reset", "done"}));
}

// The second entry has a 15-byte short name, one over the limit. The first entry's work stands,
// the third is not reached, and the missing "done" with the result 0 tells the caller that the run
// broke off.
TEST_F(RenameModeTest, DamagedEntryStopsWithoutDone) {
  fs.AddFile("O:\\OUT\\a.txt", "a");
  EXPECT_EQ(Run(Count(3) + Entry("a.txt", "a.txt") + Entry("abcdefghijklmno", "x.txt") + Entry("b.txt", "b.txt")), 0);
  EXPECT_EQ(reports.events, (std::vector<std::string>{"reset", "add a.txt"}));
  EXPECT_EQ(fs.OpenFileCount(), 0);
}

// First there is no list, then one with a single byte, half a count. Both end before "reset", so
// the front end's display is not cleared for nothing.
TEST_F(RenameModeTest, NoListReportsNothing) {
  EXPECT_EQ(RunRenameProgram(fs, reports, "O:\\OUT"), 0);
  fs.AddFile(kList, "\x01");
  EXPECT_EQ(RunRenameProgram(fs, reports, "O:\\OUT"), 0);
  EXPECT_TRUE(reports.events.empty());
}

// The root already ends in a backslash, so joining a file name must not add a second one.
TEST_F(RenameModeTest, RootDirectoryWithItsBackslash) {
  fs.AddFile("O:\\a.txt", "a");
  fs.AddFile("O:\\InFile.dat", Count(1) + Entry("a.txt", "a long.txt"));
  EXPECT_EQ(RunRenameProgram(fs, reports, "O:\\"), 1);
  EXPECT_EQ(reports.events, (std::vector<std::string>{"reset", "add a long.txt", "done"}));
  EXPECT_EQ(fs.Contents("O:\\a long.txt"), "a");
}

// The log of one wipe pass of the rename program, which flushes before it closes.
std::vector<std::string> FlushedPass(const std::string& path, const std::vector<int>& writes) {
  std::vector<std::string> pass = {"open WriteExisting " + path};
  for (int count : writes) {
    pass.push_back("write " + path + " " + std::to_string(count));
  }
  pass.push_back("flush " + path);
  pass.push_back("close " + path);
  return pass;
}

std::vector<std::string> WipeLog(const TestFileSystem& fs, const std::string& path) {
  std::vector<std::string> wipe;
  for (const auto& entry : fs.Log()) {
    // The path stands in the middle of an entry when a byte count or "failed" follows it, and at
    // the end otherwise. The size test comes first because the subtraction is unsigned and would
    // wrap on a shorter entry.
    bool ofPath = entry.size() >= path.size() && (entry.find(" " + path + " ") != std::string::npos ||
                                                  entry.compare(entry.size() - path.size(), path.size(), path) == 0);
    bool kind = entry.rfind("open", 0) == 0 || entry.rfind("write", 0) == 0 || entry.rfind("flush", 0) == 0 ||
                entry.rfind("close", 0) == 0 || entry.rfind("remove", 0) == 0;
    if (ofPath && kind) {
      wipe.push_back(entry);
    }
  }
  return wipe;
}

// The state picks the name to wipe: same.txt under its one name, Annual report.doc because it was
// moved, kept.txt because it stayed short. The other name of each pair may be a stranger's file
// and survives, as do both files of the unknown state 3. The list itself is left unchanged.
TEST(DeleteMode, WipesEveryWrittenFileUnderItsCurrentName) {
  TestFileSystem fs;
  RecordingRenameReports reports;
  fs.AddFile("O:\\OUT\\same.txt", std::string(600, 's'));
  fs.AddFile("O:\\OUT\\Annualr0.doc", "short of a moved file");
  fs.AddFile("O:\\OUT\\Annual report.doc", "moved");
  fs.AddFile("O:\\OUT\\odd.txt", "state 3");
  fs.AddFile("O:\\OUT\\odd long.txt", "state 3");
  fs.AddFile("O:\\OUT\\kept.txt", "conflict");
  fs.AddFile("O:\\OUT\\kept long.txt", "someone else's");
  std::string list = Count(4) + Entry("same.txt", "same.txt", NAME_SAME) +
                     Entry("Annualr0.doc", "Annual report.doc", NAME_LONG) + Entry("odd.txt", "odd long.txt", 3) +
                     Entry("kept.txt", "kept long.txt", NAME_SHORT);
  fs.AddFile(kList, list);
  EXPECT_EQ(RunRenameProgram(fs, reports, "O:\\OUT -d"), 1);
  EXPECT_TRUE(reports.events.empty());
  EXPECT_EQ(fs.Files(), (std::vector<std::string>{"O:\\OUT\\Annualr0.doc", "O:\\OUT\\InFile.dat",
                                                  "O:\\OUT\\kept long.txt", "O:\\OUT\\odd long.txt",
                                                  "O:\\OUT\\odd.txt"}));
  EXPECT_EQ(fs.Contents(kList), list);

  std::vector<std::string> expected;
  for (int pass = 0; pass < 7; ++pass) {
    // The 600 bytes are written in pieces of at most 256: 256 + 256 + 88.
    auto one = FlushedPass("O:\\OUT\\same.txt", {256, 256, 88});
    expected.insert(expected.end(), one.begin(), one.end());
  }
  expected.push_back("remove O:\\OUT\\same.txt");
  EXPECT_EQ(WipeLog(fs, "O:\\OUT\\same.txt"), expected);
}

// With no bytes to write, each pass is just open, flush and close, and the removal still follows.
TEST(DeleteMode, EmptyFileIsOpenedSevenTimesThenRemoved) {
  TestFileSystem fs;
  fs.AddFile("O:\\OUT\\empty.txt", "");
  EXPECT_EQ(RenamerWipeFile(fs, "O:\\OUT\\empty.txt"), 1);
  std::vector<std::string> expected;
  for (int pass = 0; pass < 7; ++pass) {
    auto one = FlushedPass("O:\\OUT\\empty.txt", {});
    expected.insert(expected.end(), one.begin(), one.end());
  }
  expected.push_back("remove O:\\OUT\\empty.txt");
  EXPECT_EQ(WipeLog(fs, "O:\\OUT\\empty.txt"), expected);
}

TEST(DeleteMode, FileGoneMidWipeIsLeftAndTheNextEntryHandled) {
  TestFileSystem fs;
  RecordingRenameReports reports;
  fs.AddFile("O:\\OUT\\a.txt", "aaaa");
  fs.AddFile("O:\\OUT\\b.txt", "bbbb");
  fs.AddFile(kList, Count(2) + Entry("a.txt", "a.txt", NAME_SAME) + Entry("b.txt", "b.txt", NAME_SAME));
  // The file disappears after its second open, so the third one fails.
  fs.VanishAfterOpen("O:\\OUT\\a.txt", 2);
  EXPECT_EQ(RunRenameProgram(fs, reports, "O:\\OUT -d"), 1);
  std::vector<std::string> wipeA = WipeLog(fs, "O:\\OUT\\a.txt");
  // The count matches whole log lines, so the failed open is not included. That failure being the
  // last entry shows that no further pass and no removal was tried.
  EXPECT_EQ(std::count(wipeA.begin(), wipeA.end(), "open WriteExisting O:\\OUT\\a.txt"), 2);
  EXPECT_EQ(wipeA.back(), "open WriteExisting O:\\OUT\\a.txt failed");
  EXPECT_FALSE(fs.Exists("O:\\OUT\\b.txt"));
}

}  // namespace
}  // namespace kovessa
