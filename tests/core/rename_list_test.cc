/*
 * Checks the rename list from its writing side and its reading side. The writing tests run the
 * count, AssignShortName and DropLastRenameEntry against a test file system and compare the bytes
 * and the file position left behind; the reading tests feed hand-built bytes to the reader. Count
 * and Entry build those bytes without the code under test, so a format slip shared by writer and
 * reader still shows.
 */
#include "longnames/rename_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "longnames/short_names.h"
#include "platform/test_file_system.h"

namespace kovessa {
namespace {

constexpr const char* kTarget = "O:\\OUT";
constexpr const char* kList = "O:\\OUT\\InFile.dat";

// The count is two bytes, low byte first: 0x1234 gives 34 12. The braces build the string from two
// characters, so the zero high byte of Count(2) is kept instead of ending the text.
std::string Count(unsigned value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

// A length byte stands before each name and the state byte comes last, so an entry takes 3 bytes
// more than its two names: "one.txt" twice gives 1 + 7 + 1 + 7 + 1 = 17.
std::string Entry(const std::string& shortName, const std::string& longName, std::uint8_t state = NAME_SHORT) {
  return static_cast<char>(shortName.size()) + shortName + static_cast<char>(longName.size()) + longName +
         static_cast<char>(state);
}

TEST(RenameListWriting, CountAndCountedStringBytes) {
  TestFileSystem fs;
  auto list = fs.Open("O:\\list", FileMode::CreateReadWrite);
  WriteRenameCount(list.get(), 0x1234);
  WriteCountedString(list.get(), "abc");
  WriteCountedString(list.get(), "");
  list.reset();
  // The literal is split after \x03 because the letters of "abc" are hex digits and would join the
  // escape. The last zero is the length byte of the empty string, which has no bytes after it.
  EXPECT_EQ(fs.Contents("O:\\list"), std::string("\x34\x12\x03" "abc", 6) + std::string(1, '\0'));

  // Without a list nothing happens.
  WriteRenameCount(nullptr, 1);
  WriteCountedString(nullptr, "abc");
  DropLastRenameEntry(nullptr);
}

// One extraction's calls: the count, then AssignShortName per file, with the declined file's
// entry dropped right after it was recorded.
class DropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.AddDirectory(kTarget);
    list = fs.Open(kList, FileMode::CreateReadWrite);
    ASSERT_NE(list, nullptr);
  }
  // The index declined counts from 0. AssignShortName writes its choice back into the name, hence
  // the fresh 260-byte buffer per file.
  void Extract(const std::vector<std::string>& names, std::size_t declined) {
    WriteRenameCount(list.get(), static_cast<std::uint16_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
      char name[260] = {};
      std::strcpy(name, names[i].c_str());
      AssignShortName(fs, list.get(), name, kTarget);
      if (i == declined) {
        DropLastRenameEntry(list.get());
        positionAfterDrop = list->Position();
      }
    }
  }
  std::string Bytes() { return fs.Contents(kList); }

  TestFileSystem fs;
  // Declared after fs, so it is destroyed first and the file closes while its file system still
  // exists.
  std::unique_ptr<File> list;
  std::uint64_t positionAfterDrop = 0;
};

TEST_F(DropTest, ThirdDeclined) {
  Extract({"one.txt", "two.txt", "three.txt"}, 2);
  EXPECT_EQ(positionAfterDrop, 2u + 17 + 17);
  // The dropped entry's bytes stay behind the counted entries.
  EXPECT_EQ(Bytes(), Count(2) + Entry("one.txt", "one.txt") + Entry("two.txt", "two.txt") +
                         Entry("three.txt", "three.txt"));
}

TEST_F(DropTest, FirstDeclined) {
  Extract({"longname.txt", "b.txt", "c.txt"}, 0);
  EXPECT_EQ(positionAfterDrop, 2u);
  // The dropped entry took 27 bytes and the two later ones 13 each. They overwrite 26 of them, so
  // one stale byte, the old state, remains.
  std::string stale = Entry("longname.txt", "longname.txt").substr(26);
  EXPECT_EQ(Bytes(), Count(2) + Entry("b.txt", "b.txt") + Entry("c.txt", "c.txt") + stale);
}

TEST_F(DropTest, SecondDeclined) {
  Extract({"a.txt", "second.txt", "c.txt"}, 1);
  EXPECT_EQ(positionAfterDrop, 2u + 13);
  std::string stale = Entry("second.txt", "second.txt").substr(13);
  EXPECT_EQ(Bytes(), Count(2) + Entry("a.txt", "a.txt") + Entry("c.txt", "c.txt") + stale);
}

// The entry is written although the count is 0, so the drop must neither take the count below zero
// nor move the position back from 15 to 2.
TEST_F(DropTest, CountBelowOneChangesNothing) {
  WriteRenameCount(list.get(), 0);
  char name[260] = "a.txt";
  AssignShortName(fs, list.get(), name, kTarget);
  DropLastRenameEntry(list.get());
  EXPECT_EQ(list->Position(), 2u + 13);
  EXPECT_EQ(Bytes(), Count(0) + Entry("a.txt", "a.txt"));
}

TEST_F(DropTest, UnwalkableListChangesNothing) {
  // The position does not fall on an entry's end: no entry is dropped.
  WriteRenameCount(list.get(), 1);
  std::string entry = Entry("a.txt", "a.txt");
  // One byte short: the position is 14, while the single counted entry would end at 15.
  list->Write(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size() - 1);
  DropLastRenameEntry(list.get());
  EXPECT_EQ(list->Position(), 2u + entry.size() - 1);
  EXPECT_EQ(Bytes().substr(0, 2), Count(1));
}

TEST(PlainFileName, RejectsNamesThatLeaveTheDirectory) {
  struct Case {
    std::string name;
    int plain;
  } cases[] = {
      {"readme.txt", 1},
      {"\x95\x5C.txt", 1},  // 表: its second byte is no separator
      {"...", 1},
      {"", 0},
      {".", 0},
      {"..", 0},
      {"a\\b", 0},
      {"a/b", 0},
      {"C:x", 0},
      {std::string("a\0b", 3), 0},
      {"\\\x95", 0},
      // Broken two-byte characters: a lead byte before a blank, a "/" or the end.
      {"\xE5 \xEC/", 0},
      {"\xEC/x", 0},
      {"ab\x81", 0},
  };
  for (const auto& c : cases) {
    // The size is passed along because one case holds a zero byte, which a terminated string would
    // hide.
    EXPECT_EQ(IsPlainFileName(c.name.data(), c.name.size()), c.plain) << c.name;
  }
}

struct ReadResult {
  std::vector<std::string> entries;  // "short long state"
  bool damaged = false;
  bool begun = false;
};

ReadResult ReadAll(const std::string& bytes) {
  TestFileSystem fs;
  fs.AddFile(kList, bytes);
  auto file = fs.Open(kList, FileMode::Read);
  ReadResult result;
  RenameList list;
  result.begun = BeginRenameList(list, *file);
  RenameEntry entry;
  // Runs even when the count could not be read, so a list that was not begun must yield no entry
  // here.
  while (ReadNextRenameEntry(list, entry)) {
    result.entries.push_back(std::string(entry.shortName) + " " + entry.longName + " " +
                             std::to_string(entry.nameState));
  }
  result.damaged = list.damaged;
  return result;
}

TEST(RenameListReading, ReadsCountedEntriesAndIgnoresTheRest) {
  ReadResult result = ReadAll(Count(2) + Entry("a.txt", "a b.txt", 0) + Entry("Annualr0.doc", "Annual report.doc", 2) +
                              "stale bytes");
  EXPECT_TRUE(result.begun);
  EXPECT_FALSE(result.damaged);
  EXPECT_EQ(result.entries, (std::vector<std::string>{"a.txt a b.txt 0", "Annualr0.doc Annual report.doc 2"}));
}

TEST(RenameListReading, StopsAtTheFirstDamagedEntry) {
  const std::string good = Entry("a.txt", "a.txt");
  struct Case {
    const char* what;
    std::string damage;
    bool cut;  // the list ends inside the entry
  } cases[] = {
      {"short length 0", Entry("", "x.txt"), false},
      {"short length 15", Entry("abcdefghijklmno", "x.txt"), false},
      {"long length 0", Entry("x.txt", ""), false},
      {"short name leaves the directory", Entry("..", "x.txt"), false},
      {"long name leaves the directory", Entry("x.txt", "..\\x.txt"), false},
      {"short name cut", std::string("\x05x.t"), true},
      {"long length missing", std::string("\x05x.txt"), true},
      {"long name cut", std::string("\x05x.txt\x09x.t"), true},
      {"state missing", std::string("\x05x.txt\x05x.txt"), true},
  };
  for (const auto& c : cases) {
    // A good entry follows the damage, so a reader that skipped ahead would return two entries.
    // Cut cases get none, since its bytes would fill in the missing ones.
    ReadResult result = ReadAll(Count(3) + good + c.damage + (c.cut ? "" : good));
    EXPECT_TRUE(result.damaged) << c.what;
    EXPECT_EQ(result.entries, std::vector<std::string>{"a.txt a.txt 0"}) << c.what;
  }
  // Fewer entries than counted.
  ReadResult shortList = ReadAll(Count(2) + good);
  EXPECT_TRUE(shortList.damaged);
  EXPECT_EQ(shortList.entries.size(), 1u);
  // No count at all.
  EXPECT_FALSE(ReadAll("\x01").begun);
}

// Both names are at their limits: 14 bytes for the short one, where 15 is damage, and 255 for the
// long one, whose length byte 0xFF must not be read as -1.
TEST(RenameListReading, LongestNamesFit) {
  std::string longName(255, 'L');
  ReadResult result = ReadAll(Count(1) + Entry("abcdefghij.txt", longName, 1));
  EXPECT_FALSE(result.damaged);
  EXPECT_EQ(result.entries, std::vector<std::string>{"abcdefghij.txt " + longName + " 1"});
}

}  // namespace
}  // namespace kovessa
