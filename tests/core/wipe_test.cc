#include "longnames/wipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test_file_system.h"

namespace kovessa {
namespace {

constexpr const char* kPath = "O:\\OUT\\file.bin";

// Open, write, close and remove entries of the log (reads, seeks and sizes left out).
std::vector<std::string> Calls(const TestFileSystem& fs) {
  std::vector<std::string> calls;
  for (const auto& entry : fs.Log()) {
    if (entry.rfind("read", 0) != 0 && entry.rfind("seek", 0) != 0) {
      calls.push_back(entry);
    }
  }
  return calls;
}

std::vector<std::string> Passes(const std::vector<int>& writes) {
  std::vector<std::string> calls;
  for (int pass = 0; pass < WIPE_PASS_COUNT; ++pass) {
    calls.push_back(std::string("open WriteExisting ") + kPath);
    for (int count : writes) {
      calls.push_back(std::string("write ") + kPath + " " + std::to_string(count));
    }
    calls.push_back(std::string("close ") + kPath);
  }
  return calls;
}

TEST(WipeFile, SixHundredBytesPassByPass) {
  TestFileSystem fs;
  fs.AddFile(kPath, std::string(600, 'x'));
  EXPECT_EQ(WipeFile(fs, kPath), 1);
  std::vector<std::string> expected = Passes({256, 256, 88});
  expected.push_back(std::string("remove ") + kPath);
  EXPECT_EQ(Calls(fs), expected);
  EXPECT_FALSE(fs.Exists(kPath));
}

TEST(WipeFile, EmptyFileIsOpenedAndClosedSevenTimes) {
  TestFileSystem fs;
  fs.AddFile(kPath, "");
  EXPECT_EQ(WipeFile(fs, kPath), 1);
  std::vector<std::string> expected = Passes({});
  expected.push_back(std::string("remove ") + kPath);
  EXPECT_EQ(Calls(fs), expected);
}

TEST(WipeFile, EachPassWritesItsPattern) {
  for (int pass = 0; pass < WIPE_PASS_COUNT; ++pass) {
    TestFileSystem fs;
    fs.AddFile(kPath, std::string(300, 'x'));
    // A reader opened first still sees the data once the file has gone; letting the file
    // vanish right after pass `pass` opens it shows what that pass wrote.
    auto watcher = fs.Open(kPath, FileMode::Read);
    fs.VanishAfterOpen(kPath, pass + 1);
    EXPECT_EQ(WipeFile(fs, kPath), pass + 1 == WIPE_PASS_COUNT ? 1 : 0);
    std::string seen(300, '\0');
    watcher->Seek(0);
    watcher->Read(reinterpret_cast<std::uint8_t*>(seen.data()), seen.size());
    EXPECT_EQ(seen, std::string(300, static_cast<char>(WIPE_PATTERNS[pass]))) << "pass " << pass;
  }
}

TEST(WipeFile, FileThatCannotBeOpenedIsLeftAlone) {
  TestFileSystem fs;
  EXPECT_EQ(WipeFile(fs, kPath), 0);
  EXPECT_EQ(Calls(fs), std::vector<std::string>{std::string("open WriteExisting ") + kPath + " failed"});

  // Gone after the third pass: no fourth pass, no removal asked for.
  fs.AddFile(kPath, std::string(10, 'x'));
  fs.ClearLog();
  fs.VanishAfterOpen(kPath, 3);
  EXPECT_EQ(WipeFile(fs, kPath), 0);
  std::vector<std::string> calls = Calls(fs);
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls.back(), std::string("open WriteExisting ") + kPath + " failed");

  // On a read-only medium nothing is written.
  fs.AddFile(kPath, "x");
  fs.MakeReadOnly("O:\\OUT");
  EXPECT_EQ(WipeFile(fs, kPath), 0);
  EXPECT_EQ(fs.Contents(kPath), "x");
}

TEST(RemoveRenameFiles, RemovesListAndProgramFromTheTargetDirectory) {
  struct Case {
    const char* directory;
    const char* list;
    const char* program;
  } cases[] = {
      {"O:\\OUT", "O:\\OUT\\InFile.dat", "O:\\OUT\\stolname.exe"},
      {"O:\\", "O:\\InFile.dat", "O:\\stolname.exe"},
      // 表 ends in the byte 0x5C, which is no separator: one is still added.
      {"O:\\\x95\x5C", "O:\\\x95\x5C\\InFile.dat", "O:\\\x95\x5C\\stolname.exe"},
  };
  for (const auto& c : cases) {
    TestFileSystem fs;
    fs.AddFile(c.list, "list");
    fs.AddFile(c.program, "program");
    RemoveRenameFiles(fs, c.directory);
    EXPECT_EQ(Calls(fs), (std::vector<std::string>{std::string("remove ") + c.list,
                                                   std::string("remove ") + c.program}))
        << c.directory;
    EXPECT_TRUE(fs.Files().empty());
  }
}

TEST(RemoveRenameFiles, NothingWithoutADirectory) {
  TestFileSystem fs;
  fs.AddFile("C:\\InFile.dat", "list");
  RemoveRenameFiles(fs, "");
  RemoveRenameFiles(fs, nullptr);
  EXPECT_TRUE(fs.Log().empty());
  // Missing files are passed over.
  RemoveRenameFiles(fs, "O:\\OUT");
  EXPECT_EQ(fs.Log().size(), 2u);
}

}  // namespace
}  // namespace kovessa
