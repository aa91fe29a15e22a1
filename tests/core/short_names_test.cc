#include "longnames/short_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "longnames/rename_list.h"
#include "platform/test_file_system.h"

namespace kovessa {
namespace {

constexpr const char* kTarget = "O:\\OUT";

std::string Assign(TestFileSystem& fs, const std::string& stored, const char* target = kTarget) {
  char name[260] = {};
  std::memcpy(name, stored.data(), stored.size());
  AssignShortName(fs, nullptr, name, target);
  return name;
}

// The paths the search tried to create, in order.
std::vector<std::string> CreationTests(const TestFileSystem& fs) {
  std::vector<std::string> tried;
  for (const auto& entry : fs.Log()) {
    if (entry.rfind("open CreateNew ", 0) == 0) {
      std::string rest = entry.substr(std::strlen("open CreateNew "));
      if (rest.size() > 7 && rest.compare(rest.size() - 7, 7, " failed") == 0) {
        rest.resize(rest.size() - 7);
      }
      tried.push_back(rest.substr(rest.rfind('\\') + 1));
    }
  }
  return tried;
}

TEST(BaseAndExtension, FollowTheLastDotAfterTheFirstByte) {
  struct Case {
    const char* name;
    const char* base;
    const char* extension;
  } cases[] = {
      {"Annual report 1998.doc", "Annualreport1998", "doc"},
      {"READMEFIRSTPLEASE", "READMEFIRSTPLEASE", ""},
      {"a.b.c.defghijk.txt", "a.b.c.defghijk", "txt"},
      {".profile", ".profile", ""},
      {"report.", "report", ""},
      {"my file.t x", "myfile", "t x"},
      {"   .txt", "", "txt"},
  };
  for (const auto& c : cases) {
    char base[260];
    char extension[260];
    GetBaseName(c.name, base, sizeof base);
    GetExtension(c.name, extension, sizeof extension);
    EXPECT_STREQ(base, c.base) << c.name;
    EXPECT_STREQ(extension, c.extension) << c.name;
  }
}

// Short names chosen in an empty, writable target directory.
TEST(AssignShortName, ChoosesTheFirstUsableCandidate) {
  struct Case {
    std::string stored;
    std::string expected;
  } cases[] = {
      {"Annual report 1998.doc", "Annualr0.doc"},
      {"READMEFIRSTPLEASE", "READMEF0"},
      {"a.b.c.defghijk.txt", "a_b_c_d0.txt"},
      // 日本語のﾌｧｲﾙ.txt: the byte at index 6 is a lead byte, so the prefix keeps 日本語.
      {"\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\xCC\xA7\xB2\xD9.txt", "\x93\xFA\x96\x7B\x8C\xEA" "0.txt"},
      {"abcdefgh.txt", "abcdefgh.txt"},
      {"my file.txt", "myfile.txt"},
      {".profile", ".profile"},
      {"report.", "report"},
      // Never the rename list or the rename program, in any case or with trailing blanks.
      {"InFile.dat", "InFil1.dat"},
      {"INFILE.DAT", "INFIL1.DAT"},
      {"stolname.exe", "stolnam1.exe"},
      {"StolName.Exe", "StolNam1.Exe"},
      {"In File.dat ", "InFil1.dat "},
      // Bases with nothing usable left go by "_".
      {"   .txt", "_.txt"},
      {"  ", "_"},
      {". .", "_"},
      {"..", "_"},
      // A base of dots with an extension is a name.
      {"..doc", "..doc"},
      // Extensions are cut, between characters, to keep short names within 14 bytes.
      {"ab.config", "ab.config"},
      {"abcdefgh.markdown", "abcdefgh.markd"},
      {"Annual report 1998.markdown", "Annualr0.markd"},
      {"x.abcdefghijklmnop", "x.abcdefghijkl"},
      {"abcdefgh.\x82\xA0\x82\xA2\x82\xA4", "abcdefgh.\x82\xA0\x82\xA2"},
  };
  for (const auto& c : cases) {
    TestFileSystem fs;
    fs.AddDirectory(kTarget);
    EXPECT_EQ(Assign(fs, c.stored), c.expected) << c.stored;
    EXPECT_TRUE(fs.Files().empty()) << "a creation test left a file behind for " << c.stored;
  }
}

TEST(AssignShortName, NumberedSearchSkipsExistingNames) {
  TestFileSystem fs;
  fs.AddDirectory(kTarget);
  for (int n = 0; n <= 9; ++n) {
    fs.AddFile(("O:\\OUT\\Annualr" + std::to_string(n) + ".doc").c_str(), "x");
  }
  EXPECT_EQ(Assign(fs, "Annual report 1998.doc"), "Annual10.doc");
}

TEST(AssignShortName, AllFiveHundredCandidatesTakenGivesTheLastOne) {
  TestFileSystem fs;
  fs.AddDirectory(kTarget);
  const std::string base = "Annualreport1998";
  for (int d = 0; d < 5; ++d) {
    for (int n = 0; n < 100; ++n) {
      std::size_t prefix = static_cast<std::size_t>((n < 10 ? 7 : 6) - d);
      fs.AddFile(("O:\\OUT\\" + base.substr(0, prefix) + std::to_string(n) + ".doc").c_str(), "x");
    }
  }
  fs.ClearLog();
  EXPECT_EQ(Assign(fs, "Annual report 1998.doc"), "An99.doc");
  int existenceTests = 0;
  for (const auto& entry : fs.Log()) {
    existenceTests += entry.rfind("inspect ", 0) == 0;
  }
  EXPECT_EQ(existenceTests, 500);
  EXPECT_TRUE(CreationTests(fs).empty());
}

TEST(AssignShortName, NothingCreatableEndsAfterOneHundredCandidates) {
  TestFileSystem fs;
  fs.AddDirectory(kTarget);
  fs.RefuseCreatesIn(kTarget);
  EXPECT_EQ(Assign(fs, "Annual report 1998.doc"), "An99.doc");
  std::vector<std::string> tried = CreationTests(fs);
  ASSERT_EQ(tried.size(), 100u);
  // Each refusal shortens the prefix until d reaches 4.
  EXPECT_EQ(std::vector<std::string>(tried.begin(), tried.begin() + 6),
            (std::vector<std::string>{"Annualr0.doc", "Annual1.doc", "Annua2.doc", "Annu3.doc", "Ann4.doc",
                                      "Ann5.doc"}));
}

TEST(AssignShortName, RefusedFirstCandidateShortensThePrefix) {
  TestFileSystem fs;
  fs.AddDirectory(kTarget);
  fs.RefuseCreate("O:\\OUT\\Annualr0.doc");
  EXPECT_EQ(Assign(fs, "Annual report 1998.doc"), "Annual1.doc");
}

TEST(AssignShortName, ShortBaseNothingCreatableCutsDownToOneByte) {
  TestFileSystem fs;
  fs.AddDirectory(kTarget);
  fs.RefuseAllCreates();
  EXPECT_EQ(Assign(fs, "readme.txt"), "r1.txt");
  EXPECT_EQ(CreationTests(fs),
            (std::vector<std::string>{"readme.txt", "readm1.txt", "read1.txt", "rea1.txt", "re1.txt", "r1.txt"}));
}

TEST(AssignShortName, CutsNeverSplitATwoByteCharacter) {
  // 日本.txt where nothing can be created: a cut inside 本 or 日 takes the whole character.
  TestFileSystem fs;
  fs.AddDirectory(kTarget);
  fs.RefuseAllCreates();
  EXPECT_EQ(Assign(fs, "\x93\xFA\x96\x7B.txt"), "1.txt");
  EXPECT_EQ(CreationTests(fs), (std::vector<std::string>{"\x93\xFA\x96\x7B.txt", "\x93\xFA" "1.txt",
                                                         "\x93\xFA" "1.txt", "1.txt"}));
  // a日本のﾌｧ.txt: the byte at index 6 is the second byte of の, so the prefix is lowered to six
  // bytes, which would still end inside の; it stops after 本 instead.
  TestFileSystem numbered;
  numbered.AddDirectory(kTarget);
  EXPECT_EQ(Assign(numbered, "a\x93\xFA\x96\x7B\x82\xCC\xCC\xA7.txt"), "a\x93\xFA\x96\x7B" "0.txt");
}

TEST(AssignShortName, ShortBaseAcceptsAnExistingFile) {
  TestFileSystem fs;
  fs.AddFile("O:\\OUT\\readme.txt", "mine");
  EXPECT_EQ(Assign(fs, "readme.txt"), "readme.txt");
  EXPECT_EQ(fs.Contents("O:\\OUT\\readme.txt"), "mine");
}

TEST(AssignShortName, AnUnreadableFileIsNeverEmptiedByTheCreationTest) {
  // It exists, so it is accepted (the overwrite question follows), never created over.
  TestFileSystem fs;
  fs.AddFile("O:\\OUT\\readme.txt", "not ours");
  fs.MakeUnreadable("O:\\OUT\\readme.txt");
  EXPECT_EQ(Assign(fs, "readme.txt"), "readme.txt");
  EXPECT_EQ(fs.Contents("O:\\OUT\\readme.txt"), "not ours");
}

TEST(AssignShortName, PathsThatWouldNotFitCountAsNotCreatable) {
  TestFileSystem fs;
  // 250 bytes of directory: with the separator, names of up to 8 bytes still fit 259 bytes.
  std::string directory = "O:\\" + std::string(247, 'd');
  fs.AddDirectory(directory.c_str());
  EXPECT_EQ(Assign(fs, "readme.txt", directory.c_str()), "rea1.txt");
}

TEST(AssignShortName, RecordsShortAndStoredNameInTheList) {
  TestFileSystem fs;
  fs.AddDirectory(kTarget);
  auto list = fs.Open("O:\\OUT\\InFile.dat", FileMode::CreateReadWrite);
  ASSERT_NE(list, nullptr);
  WriteRenameCount(list.get(), 2);
  char first[260] = "my file.txt";
  char second[260] = "Annual report 1998.doc";
  AssignShortName(fs, list.get(), first, kTarget);
  AssignShortName(fs, list.get(), second, kTarget);
  EXPECT_STREQ(first, "myfile.txt");
  EXPECT_STREQ(second, "Annualr0.doc");
  list.reset();
  EXPECT_EQ(fs.Contents("O:\\OUT\\InFile.dat"), std::string("\x02\x00", 2) +
                                                   "\x0Amyfile.txt\x0Bmy file.txt" + std::string(1, '\0') +
                                                   "\x0C" "Annualr0.doc\x16" "Annual report 1998.doc" +
                                                   std::string(1, '\0'));
}

TEST(AssignShortName, WithoutAListStillChoosesTheName) {
  TestFileSystem fs;
  fs.AddDirectory(kTarget);
  char name[260] = "Annual report 1998.doc";
  AssignShortName(fs, nullptr, name, kTarget);
  EXPECT_STREQ(name, "Annualr0.doc");
}

}  // namespace
}  // namespace kovessa
