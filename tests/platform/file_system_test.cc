// The path helpers and the in-memory file system the other tests stand on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "longnames/path_join.h"
#include "text/cp932_path.h"
#include "platform/test_file_system.h"

namespace kovessa {
namespace {

// The separator check must go by characters, not by the last byte. In the fourth row the final
// 0x5C belongs to a two-byte character, so a backslash is still added; in the fifth a real one
// follows it and none is added.
TEST(JoinPath, AddsASeparatorOnlyWhenMissing) {
  struct Case {
    const char* directory;
    const char* name;
    const char* path;
  } cases[] = {
      {"C:\\OUT", "a.txt", "C:\\OUT\\a.txt"},
      {"C:\\OUT\\", "a.txt", "C:\\OUT\\a.txt"},
      {"C:\\", "InFile.dat", "C:\\InFile.dat"},
      {"C:\\\x95\x5C", "a.txt", "C:\\\x95\x5C\\a.txt"},  // 表 ends in 0x5C, yet no separator
      {"C:\\\x95\x5C\\", "a.txt", "C:\\\x95\x5C\\a.txt"},
      {"", "a.txt", "a.txt"},
  };
  for (const auto& c : cases) {
    char path[PATH_BUFFER_SIZE];
    ASSERT_EQ(JoinPath(path, c.directory, c.name), 1) << c.directory;
    EXPECT_STREQ(path, c.path);
  }
  char path[PATH_BUFFER_SIZE];
  // 250 bytes, a separator and 8 more make 259, the longest path accepted here. A ninth letter
  // makes 260 and the join fails.
  std::string directory(250, 'd');
  EXPECT_EQ(JoinPath(path, directory.c_str(), "12345678"), 1);  // 259 bytes
  EXPECT_EQ(JoinPath(path, directory.c_str(), "123456789"), 0);
  // The buffer still held the 259-byte path from the join before, so a failed join has to empty
  // it.
  EXPECT_STREQ(path, "");
}

TEST(Cp932Path, SplitsAndResolvesLikeWindows) {
  // The base for the relative rows below. It speaks for drive O only, which is why "P:a.txt"
  // resolves from the root of P.
  Cp932Path current = SplitCp932Path("O:\\work\\sub");
  struct Case {
    const char* path;
    const char* resolved;
  } cases[] = {
      {"a.txt", "O:\\work\\sub\\a.txt"},
      {"..\\a.txt", "O:\\work\\a.txt"},
      {"\\a.txt", "O:\\a.txt"},
      {"O:a.txt", "O:\\work\\sub\\a.txt"},
      {"P:a.txt", "P:\\a.txt"},
      {"p:/x/./y//z", "P:\\x\\y\\z"},
      {"O:\\..\\..\\a", "O:\\a"},  // never above the root
      {"\x95\x5C\\x", "O:\\work\\sub\\\x95\x5C\\x"},
      {"", "O:\\work\\sub"},
  };
  // Each row is split, resolved against the base and formatted again. "p:/x/./y//z" shows the
  // clean-up: the drive becomes upper case, slashes become backslashes, and the "." and the empty
  // name drop out. An empty path gives the base itself.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCp932Path(ResolveCp932Path(current, SplitCp932Path(c.path))), c.resolved) << c.path;
  }
  // Both 0x5C bytes are second halves of characters, so this is one name and not two or three.
  EXPECT_EQ(SplitCp932Path("\x95\x5C\x95\x5C").names, std::vector<std::string>{"\x95\x5C\x95\x5C"});
}

TEST(TestFileSystem, FilesDirectoriesAndTheCurrentDirectory) {
  TestFileSystem fs;
  fs.AddDirectory("O:\\OUT");
  // Adding a directory brings its drive root into being as well.
  EXPECT_TRUE(fs.DirectoryExists("O:\\"));
  EXPECT_TRUE(fs.DirectoryExists("O:\\OUT"));
  // Exists answers for files only, so a directory gives false here although DirectoryExists finds
  // it.
  EXPECT_FALSE(fs.Exists("O:\\OUT"));
  EXPECT_EQ(fs.Open("O:\\OUT", FileMode::Read), nullptr);
  EXPECT_EQ(fs.Open("O:\\NONE\\a", FileMode::CreateWrite), nullptr);  // no such directory

  ASSERT_EQ(fs.SetCurrentDirectory("O:\\OUT"), 1);
  char current[16];
  ASSERT_EQ(fs.GetCurrentDirectory(current, sizeof current), 1);
  EXPECT_STREQ(current, "O:\\OUT");
  // "O:\OUT" is 6 characters and needs a seventh byte for the terminator, so a size of 6 is
  // refused.
  EXPECT_EQ(fs.GetCurrentDirectory(current, 6), 0);
  EXPECT_EQ(fs.SetCurrentDirectory("O:\\NONE"), 0);

  // A relative name. It lands in O:\OUT, as the Contents check below shows, so the failed change
  // to O:\NONE left the current directory alone.
  auto file = fs.Open("ZEF18~40.TMP", FileMode::CreateReadWrite);
  ASSERT_NE(file, nullptr);
  file->Write(reinterpret_cast<const std::uint8_t*>("hello"), 5);
  EXPECT_EQ(file->Size(), 5u);
  file->Seek(1);
  std::uint8_t two[2];
  EXPECT_EQ(file->Read(two, 2), 2u);
  // Seek and Read share one position: 1 plus the 2 bytes read is 3.
  EXPECT_EQ(file->Position(), 3u);
  file.reset();
  EXPECT_EQ(fs.Contents("O:\\OUT\\ZEF18~40.TMP"), "hello");

  // Modes: existing-file modes keep the data; create modes empty it; CreateNew needs a new name.
  EXPECT_NE(fs.Open("O:\\OUT\\ZEF18~40.TMP", FileMode::WriteExisting), nullptr);
  EXPECT_EQ(fs.Contents("O:\\OUT\\ZEF18~40.TMP"), "hello");
  EXPECT_EQ(fs.Open("O:\\OUT\\ZEF18~40.TMP", FileMode::CreateNew), nullptr);
  EXPECT_EQ(fs.Open("O:\\OUT\\missing", FileMode::ReadWriteExisting), nullptr);
  EXPECT_NE(fs.Open("O:\\OUT\\ZEF18~40.TMP", FileMode::CreateWrite), nullptr);
  EXPECT_EQ(fs.Contents("O:\\OUT\\ZEF18~40.TMP"), "");
  // The handles opened inside the checks close at the end of their statements and the named one
  // was reset, so none may remain.
  EXPECT_EQ(fs.OpenFileCount(), 0);
}

TEST(TestFileSystem, CaseIsIgnoredOnlyWhenAsked) {
  TestFileSystem exact;
  exact.AddFile("O:\\ABC.TXT", "x");
  EXPECT_FALSE(exact.Exists("O:\\abc.txt"));
  // With exact case these are two names, so the copy finds its target free.
  EXPECT_EQ(exact.CopyNoReplace("O:\\ABC.TXT", "O:\\abc.txt"), 1);

  TestFileSystem windowsLike(true);
  windowsLike.AddFile("O:\\ABC.TXT", "x");
  EXPECT_TRUE(windowsLike.Exists("o:\\abc.txt"));
  // With case ignored the target is the source itself, which counts as an existing file.
  EXPECT_EQ(windowsLike.CopyNoReplace("O:\\ABC.TXT", "O:\\abc.txt"), 0);
  // The second byte of a two-byte character is not a letter: 0x83 0x41 is not 0x83 0x61.
  windowsLike.AddFile("O:\\\x83\x41", "x");
  EXPECT_FALSE(windowsLike.Exists("O:\\\x83\x61"));
}

TEST(TestFileSystem, CopyAndMoveRefuseAnExistingTarget) {
  TestFileSystem fs;
  fs.AddFile("O:\\a", "A");
  fs.AddFile("O:\\b", "B");
  EXPECT_EQ(fs.CopyNoReplace("O:\\a", "O:\\b"), 0);
  EXPECT_EQ(fs.MoveNoReplace("O:\\a", "O:\\b"), 0);
  EXPECT_EQ(fs.Contents("O:\\b"), "B");
  EXPECT_EQ(fs.MoveNoReplace("O:\\a", "O:\\c"), 1);
  // Vectors compare in order, so this fixes the order of the listing as well as its content.
  EXPECT_EQ(fs.Files(), (std::vector<std::string>{"O:\\b", "O:\\c"}));
  EXPECT_EQ(fs.CopyNoReplace("O:\\missing", "O:\\d"), 0);
}

TEST(TestFileSystem, InjectedFaults) {
  TestFileSystem fs;
  fs.AddDirectory("O:\\RO");
  fs.AddFile("O:\\RO\\kept", "kept");
  fs.AddFile("O:\\a", "");
  // The mark covers what lies under the directory: creating, writing, removing and copying into it
  // fail, while reading still works. The files are added before it is set.
  fs.MakeReadOnly("O:\\RO");
  EXPECT_EQ(fs.Open("O:\\RO\\new", FileMode::CreateWrite), nullptr);
  EXPECT_EQ(fs.Open("O:\\RO\\kept", FileMode::WriteExisting), nullptr);
  EXPECT_NE(fs.Open("O:\\RO\\kept", FileMode::Read), nullptr);
  EXPECT_EQ(fs.Remove("O:\\RO\\kept"), 0);
  EXPECT_EQ(fs.CopyNoReplace("O:\\a", "O:\\RO\\a"), 0);

  // This refuses one path, and O:\y can still be created. RefuseAllCreates covers other paths
  // until it is called with false.
  fs.RefuseCreate("O:\\x");
  EXPECT_EQ(fs.Open("O:\\x", FileMode::CreateNew), nullptr);
  EXPECT_NE(fs.Open("O:\\y", FileMode::CreateNew), nullptr);
  fs.RefuseAllCreates();
  EXPECT_EQ(fs.Open("O:\\z", FileMode::CreateWrite), nullptr);
  fs.RefuseAllCreates(false);

  // The third write fails once, then a disk that stays full from the fifth on.
  auto file = fs.Open("O:\\a", FileMode::WriteExisting);
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  // Counted from this call: writes 1 and 2 take 4 bytes, the third takes none, and the fourth
  // works again.
  fs.FailWrite(3);
  std::vector<std::size_t> written;
  for (int i = 0; i < 4; ++i) {
    written.push_back(file->Write(bytes, 4));
  }
  EXPECT_EQ(written, (std::vector<std::size_t>{4, 4, 0, 4}));
  // The count starts afresh although the file has already seen four writes. The first write from
  // here takes 4 bytes; the second and third take only 1 each, the last argument, because the
  // failure now persists.
  fs.FailWrite(2, true, 1);
  written.clear();
  for (int i = 0; i < 3; ++i) {
    written.push_back(file->Write(bytes, 4));
  }
  EXPECT_EQ(written, (std::vector<std::size_t>{4, 1, 1}));

  // Vanishing: the second open still works on its handle, the third finds nothing.
  fs.AddFile("O:\\v", "vv");
  fs.VanishAfterOpen("O:\\v", 2);
  EXPECT_NE(fs.Open("O:\\v", FileMode::Read), nullptr);
  // This open is the one that removes the name. The handle is kept to show that its 2 bytes can
  // still be reached.
  auto last = fs.Open("O:\\v", FileMode::ReadWriteExisting);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Size(), 2u);
  EXPECT_FALSE(fs.Exists("O:\\v"));
  EXPECT_EQ(fs.Open("O:\\v", FileMode::Read), nullptr);
}

}  // namespace
}  // namespace kovessa
