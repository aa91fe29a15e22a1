// The POSIX file seam on real temporary directories.
#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "longnames/rename_list.h"
#include "platform/temporary_registry.h"
#include "longnames/short_names.h"
#include "text/code_page.h"
#include "platform/recording_user.h"
#include "renamer/rename_program.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fsys = std::filesystem;

// 表 (0x95 0x5C): its second byte is "\". 日本語 in code page 932 and in UTF-8.
const std::string kHyo = "\x95\x5C";
const std::string kHyoUtf8 = "\xE8\xA1\xA8";
const std::string kNihongo = "\x93\xFA\x96\x7B\x8C\xEA";
const std::string kNihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = kovessa::testing::MakeUniqueTempFolder("kovessa-posix");
    ASSERT_EQ(fs.MapDrive('O', root.string()), 1);
    ASSERT_EQ(fs.SetCurrentDirectory("O:\\"), 1);
  }
  void TearDown() override { fsys::remove_all(root); }

  void Put(const fsys::path& relative, const std::string& bytes) {
    fsys::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << bytes;
  }
  std::string Get(const fsys::path& relative) {
    std::ifstream in(root / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fsys::path root;
  PosixFileSystem fs;
};

TEST(CodePage, ConvertsBothWaysAndRefusesInvalidText) {
  std::string utf8;
  std::string cp932;
  ASSERT_EQ(Cp932ToUtf8(kNihongo + kHyo + "\xCC\xA7\xB2\xD9.txt", utf8), 1);
  EXPECT_EQ(utf8, kNihongoUtf8 + kHyoUtf8 + "\xEF\xBE\x8C\xEF\xBD\xA7\xEF\xBD\xB2\xEF\xBE\x99.txt");
  ASSERT_EQ(Utf8ToCp932(utf8, cp932), 1);
  EXPECT_EQ(cp932, kNihongo + kHyo + "\xCC\xA7\xB2\xD9.txt");
  EXPECT_EQ(Cp932ToUtf8("a\\b~", utf8), 1);
  EXPECT_EQ(utf8, "a\\b~");

  EXPECT_EQ(Cp932ToUtf8("\x81\x20", utf8), 0);  // no such two-byte character
  EXPECT_EQ(utf8, "");
  EXPECT_EQ(Cp932ToUtf8("ab\x95", utf8), 0);  // cut after its first byte
  EXPECT_EQ(Utf8ToCp932("\xFF", cp932), 0);   // not UTF-8
  EXPECT_EQ(Utf8ToCp932("\xF0\x9F\x98\x80", cp932), 0);  // no code page 932 form
}

TEST_F(PosixFileSystemTest, NamesAreConvertedAndTrailBytesAreNoSeparators) {
  std::string native;
  ASSERT_EQ(fs.ToNativePath(("O:\\" + kHyo + "\\" + kNihongo + ".txt").c_str(), native), 1);
  EXPECT_EQ(native, root.string() + "/" + kHyoUtf8 + "/" + kNihongoUtf8 + ".txt");
  ASSERT_EQ(fs.ToNativePath("O:\\..\\..\\etc\\passwd", native), 1);
  EXPECT_EQ(native, root.string() + "/etc/passwd");
  EXPECT_EQ(fs.ToNativePath("Q:\\a", native), 0);  // not mapped

  fsys::create_directory(root / kHyoUtf8);
  ASSERT_TRUE(fs.DirectoryExists(("O:\\" + kHyo).c_str()));
  auto file = fs.Open(("O:\\" + kHyo + "\\" + kHyo + ".txt").c_str(), FileMode::CreateWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write(reinterpret_cast<const std::uint8_t*>("data"), 4), 4u);
  EXPECT_EQ(file->Flush(), 1);
  EXPECT_EQ(file->Close(), 1);
  EXPECT_EQ(Get(fsys::path(kHyoUtf8) / (kHyoUtf8 + ".txt")), "data");
  EXPECT_TRUE(fs.Exists(("O:\\" + kHyo + "\\" + kHyo + ".txt").c_str()));

  // A name without a UTF-8 form fails cleanly.
  EXPECT_EQ(fs.Open("O:\\bad\x81\x20.txt", FileMode::CreateWrite), nullptr);
  EXPECT_EQ(fs.Exists("O:\\bad\x81\x20.txt"), 0);
}

TEST_F(PosixFileSystemTest, CurrentDirectoryStaysInsideTheSeam) {
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  fsys::create_directory(root / "sub");
  ASSERT_EQ(fs.SetCurrentDirectory("sub"), 1);
  char current[64];
  ASSERT_EQ(fs.GetCurrentDirectory(current, sizeof current), 1);
  EXPECT_STREQ(current, "O:\\sub");
  auto temporary = fs.Open("ZEF18~40.TMP", FileMode::CreateWrite);
  ASSERT_NE(temporary, nullptr);
  temporary.reset();
  EXPECT_TRUE(fsys::exists(root / "sub" / "ZEF18~40.TMP"));
  char after[4096];
  ASSERT_NE(::getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  EXPECT_EQ(fs.SetCurrentDirectory("O:\\none"), 0);
}

TEST_F(PosixFileSystemTest, ModesAndDirectories) {
  Put("a.txt", "hello");
  EXPECT_EQ(fs.Open("O:\\", FileMode::Read), nullptr);  // a directory is no file
  auto existing = fs.Open("O:\\a.txt", FileMode::WriteExisting);
  ASSERT_NE(existing, nullptr);
  EXPECT_EQ(existing->Size(), 5u);
  existing->Seek(4);
  existing->Write(reinterpret_cast<const std::uint8_t*>("O"), 1);
  existing.reset();
  EXPECT_EQ(Get("a.txt"), "hellO");
  EXPECT_EQ(fs.Open("O:\\a.txt", FileMode::CreateNew), nullptr);
  EXPECT_EQ(fs.Open("O:\\b.txt", FileMode::ReadWriteExisting), nullptr);

  auto list = fs.Open("O:\\list", FileMode::CreateReadWrite);
  ASSERT_NE(list, nullptr);
  list->Write(reinterpret_cast<const std::uint8_t*>("abcdef"), 6);
  EXPECT_EQ(list->Position(), 6u);
  list->Seek(2);
  std::uint8_t two[2];
  EXPECT_EQ(list->Read(two, 2), 2u);
  EXPECT_EQ(two[0], 'c');
  list.reset();

  EXPECT_EQ(fs.Remove("O:\\a.txt"), 1);
  EXPECT_EQ(fs.Remove("O:\\a.txt"), 0);
  EXPECT_FALSE(fsys::exists(root / "a.txt"));
}

TEST_F(PosixFileSystemTest, CopyAndMoveNeverReplace) {
  Put("a", "A");
  Put("b", "B");
  EXPECT_EQ(fs.CopyNoReplace("O:\\a", "O:\\b"), 0);
  EXPECT_EQ(fs.MoveNoReplace("O:\\a", "O:\\b"), 0);
  EXPECT_EQ(Get("b"), "B");
  EXPECT_EQ(fs.CopyNoReplace("O:\\a", "O:\\c"), 1);
  EXPECT_EQ(Get("c"), "A");
  EXPECT_EQ(fs.MoveNoReplace("O:\\a", "O:\\d"), 1);
  EXPECT_FALSE(fsys::exists(root / "a"));
  EXPECT_EQ(Get("d"), "A");
  EXPECT_EQ(fs.CopyNoReplace("O:\\missing", "O:\\e"), 0);
  EXPECT_FALSE(fsys::exists(root / "e"));
}

// Short names and the rename program over real files, with names that need conversion.
TEST_F(PosixFileSystemTest, ShortNamesAndRenamingEndToEnd) {
  fsys::create_directory(root / "OUT");
  auto list = fs.Open("O:\\OUT\\InFile.dat", FileMode::CreateReadWrite);
  ASSERT_NE(list, nullptr);
  WriteRenameCount(list.get(), 2);
  char first[260] = {};
  std::string stored = kNihongo + "\x82\xCC\xCC\xA7\xB2\xD9.txt";
  std::memcpy(first, stored.data(), stored.size());
  AssignShortName(fs, list.get(), first, "O:\\OUT");
  EXPECT_EQ(std::string(first), kNihongo + "0.txt");
  char second[260] = "plain.txt";
  AssignShortName(fs, list.get(), second, "O:\\OUT");
  list.reset();
  EXPECT_EQ(std::distance(fsys::directory_iterator(root / "OUT"), fsys::directory_iterator()), 1);

  Put(fsys::path("OUT") / (kNihongoUtf8 + "0.txt"), "one");
  Put(fsys::path("OUT") / "plain.txt", "two");
  RecordingRenameReports reports;
  EXPECT_EQ(RunRenameProgram(fs, reports, "O:\\OUT"), 1);
  EXPECT_EQ(reports.events, (std::vector<std::string>{"reset", "add " + stored, "add plain.txt", "done"}));
  std::string longUtf8;
  ASSERT_EQ(Cp932ToUtf8(stored, longUtf8), 1);
  EXPECT_EQ(Get(fsys::path("OUT") / longUtf8), "one");
  EXPECT_FALSE(fsys::exists(root / "OUT" / (kNihongoUtf8 + "0.txt")));

  EXPECT_EQ(RunRenameProgram(fs, reports, "O:\\OUT -d"), 1);
  EXPECT_FALSE(fsys::exists(root / "OUT" / longUtf8));
  EXPECT_FALSE(fsys::exists(root / "OUT" / "plain.txt"));
  EXPECT_TRUE(fsys::exists(root / "OUT" / "InFile.dat"));
}

// Links, FIFOs and devices are never opened, created over or written through; a commit replaces
// a link itself. Every operation comes back at once (an open of a FIFO would wait for a writer).
TEST_F(PosixFileSystemTest, LinksAndFifosAreNeverOpenedOrFollowed) {
  Put("outside", "must stay");
  fsys::create_symlink(root / "outside", root / "link");
  fsys::create_symlink(root / "nowhere", root / "dangling");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  fsys::create_symlink("/dev/null", root / "device");
  struct Case {
    const char* path;
    EntryKind kind;
  };
  for (Case c : {Case{"O:\\link", EntryKind::Other}, Case{"O:\\dangling", EntryKind::Other},
                 Case{"O:\\fifo", EntryKind::Other}, Case{"O:\\device", EntryKind::Other}}) {
    EXPECT_EQ(fs.Inspect(c.path), c.kind) << c.path;
    for (FileMode mode : {FileMode::Read, FileMode::CreateWrite, FileMode::CreateReadWrite, FileMode::WriteExisting,
                          FileMode::CreateNew}) {
      EXPECT_EQ(fs.Open(c.path, mode), nullptr) << c.path;
    }
    EXPECT_EQ(fs.Exists(c.path), 0) << c.path;
    EXPECT_EQ(fs.Remove(c.path), 0) << c.path;
  }
  EXPECT_EQ(Get("outside"), "must stay");
  EXPECT_FALSE(fsys::exists(root / "nowhere"));
  EXPECT_TRUE(fsys::is_fifo(root / "fifo"));

  // A commit onto a link fails when it may not replace, and replaces the link itself when it may.
  auto file = fs.CreateTemporary("O:\\");
  ASSERT_NE(file, nullptr);
  file->Write(reinterpret_cast<const std::uint8_t*>("new"), 3);
  EXPECT_EQ(fs.Commit(*file, "O:\\link", FileSystem::Replace::No), 0);
  EXPECT_EQ(fs.LastError(), FileError::Exists);
  EXPECT_TRUE(fsys::is_symlink(root / "link"));
  EXPECT_EQ(fs.Commit(*file, "O:\\link", FileSystem::Replace::Yes), 1);
  EXPECT_FALSE(fsys::is_symlink(root / "link"));
  EXPECT_EQ(Get("link"), "new");
  EXPECT_EQ(Get("outside"), "must stay");
}

std::vector<std::string> Names(const fsys::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fsys::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteText(File& file, const std::string& text) {
  ASSERT_EQ(file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), text.size());
  ASSERT_EQ(file.Close(), 1);
}

// What a commit does with what lies at its name, on both roads of outputs: nameless files, and
// named temporaries as where the file system has none. Only the file committed, or what was
// there, remains: no temporary name, nothing removed that the seam did not make.
TEST_F(PosixFileSystemTest, ACommitTakesOnlyANameItMay) {
  Put("input", "container");
  struct Case {
    const char* name;
    const char* before;  // what lies at the name: "" nothing, "dir" a directory, else a file
    FileSystem::Replace replace;
    int committed;
    FileError error;
    std::string after;   // the file at the name afterwards ("" for a directory)
  };
  const Case cases[] = {
      {"new.txt", "", FileSystem::Replace::No, 1, FileError::None, "data"},
      {"new.txt", "", FileSystem::Replace::Yes, 1, FileError::None, "data"},
      {"taken.txt", "someone else's", FileSystem::Replace::No, 0, FileError::Exists, "someone else's"},
      {"taken.txt", "old", FileSystem::Replace::Yes, 1, FileError::None, "data"},
      {"folder", "dir", FileSystem::Replace::No, 0, FileError::Exists, ""},
      {"folder", "dir", FileSystem::Replace::Yes, 0, FileError::NotRegular, ""},
      {"input", "container", FileSystem::Replace::Yes, 0, FileError::Protected, "container"},
  };
  const mode_t mask = ::umask(022);
  ::umask(mask);
  for (const bool nameless : {true, false}) {
    PosixFileSystem files(nameless);
    ASSERT_EQ(files.MapDrive('O', root.string()), 1);
    ASSERT_EQ(files.Protect((root / "input").string()), 1);
    for (const Case& c : cases) {
      const std::string label = std::string(c.name) + (nameless ? " nameless" : " named");
      if (std::string(c.before) == "dir") {
        fsys::create_directory(root / c.name);
      } else if (c.before[0] != '\0' && std::string(c.name) != "input") {
        Put(c.name, c.before);
      }
      auto file = files.CreateTemporary("O:\\");
      ASSERT_NE(file, nullptr) << label;
      WriteText(*file, "data");
      EXPECT_EQ(files.Commit(*file, (std::string("O:\\") + c.name).c_str(), c.replace), c.committed) << label;
      if (!c.committed) {
        EXPECT_EQ(files.LastError(), c.error) << label;
      }
      file.reset();
      if (std::string(c.before) == "dir") {
        EXPECT_TRUE(fsys::is_directory(root / c.name)) << label;
      } else {
        EXPECT_EQ(Get(c.name), c.after) << label;
      }
      if (c.committed) {
        struct stat status;
        ASSERT_EQ(::stat((root / c.name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask) << label;  // a file like any new one
      }
      std::vector<std::string> expected{"input", c.name};
      if (std::string(c.name) == "input") expected.pop_back();
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Names(root), expected) << label;
      if (std::string(c.name) != "input") fsys::remove_all(root / c.name);
    }
  }
}

// A named temporary is for its owner alone while written; it goes when dropped, and a signal
// removes it, but only while its name still holds this file: a link someone put at its name is
// left alone, and never put in place as if it were this run's file.
TEST_F(PosixFileSystemTest, NamedTemporariesGoOnEveryRoadButNeverTakeAnotherFile) {
  PosixFileSystem files(false);
  ASSERT_EQ(files.MapDrive('O', root.string()), 1);
  auto file = files.CreateTemporary("O:\\");
  ASSERT_NE(file, nullptr);
  std::vector<std::string> names = Names(root);
  ASSERT_EQ(names.size(), 1u);
  struct stat status;
  ASSERT_EQ(::stat((root / names[0]).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  file.reset();
  EXPECT_TRUE(Names(root).empty());

  file = files.CreateTemporary("O:\\");
  ASSERT_NE(file, nullptr);
  RemoveRegisteredTemporaries();
  EXPECT_TRUE(Names(root).empty());
  file.reset();

  file = files.CreateTemporary("O:\\");
  ASSERT_NE(file, nullptr);
  WriteText(*file, "mine");
  const std::string temporary = Names(root)[0];
  fsys::remove(root / temporary);
  Put("elsewhere", "theirs");
  fsys::create_symlink(root / "elsewhere", root / temporary);
  RemoveRegisteredTemporaries();
  EXPECT_TRUE(fsys::is_symlink(root / temporary));
  // The file lost its only name: it cannot be put in place, and what took its name never is.
  EXPECT_EQ(files.Commit(*file, "O:\\out.txt", FileSystem::Replace::No), 0);
  file.reset();
  EXPECT_FALSE(fsys::exists(root / "out.txt"));
  EXPECT_FALSE(fsys::is_symlink(root / "out.txt"));
  EXPECT_TRUE(fsys::is_symlink(root / temporary));
  EXPECT_EQ(Get("elsewhere"), "theirs");
}

// The drive is the directory opened when it was mapped: moved, or its path given to a link to
// somewhere else, the files still go into it.
TEST_F(PosixFileSystemTest, TheMappedDirectoryIsHeldByDescriptor) {
  const fsys::path target = root / "target";
  const fsys::path victim = root / "victim";
  fsys::create_directories(target);
  fsys::create_directories(victim);
  for (const bool nameless : {true, false}) {
    PosixFileSystem files(nameless);
    ASSERT_EQ(files.MapDrive('T', target.string()), 1);
    fsys::rename(target, root / "moved");
    fsys::create_directory_symlink(victim, target);
    auto file = files.CreateTemporary("T:\\");
    ASSERT_NE(file, nullptr);
    WriteText(*file, "data");
    EXPECT_EQ(files.Inspect("T:\\a.txt"), EntryKind::None);
    ASSERT_EQ(files.Commit(*file, "T:\\a.txt", FileSystem::Replace::No), 1);
    file.reset();
    auto read = files.Open("T:\\a.txt", FileMode::Read);
    ASSERT_NE(read, nullptr);
    read.reset();
    ASSERT_EQ(files.Remove("T:\\a.txt"), 1);
    EXPECT_TRUE(fsys::is_empty(victim));
    EXPECT_TRUE(fsys::is_empty(root / "moved"));
    fsys::remove(target);
    fsys::rename(root / "moved", target);
  }
  // A link as the directory itself is refused: the caller resolves the user's path first.
  fsys::create_directory_symlink(target, root / "link");
  EXPECT_EQ(fs.MapDrive('L', (root / "link").string()), 0);
}

TEST_F(PosixFileSystemTest, TemporariesAndScratchFilesHaveNoName) {
  auto file = fs.CreateTemporary("O:\\");
  ASSERT_NE(file, nullptr);
  auto scratch = fs.CreateScratch("O:\\");
  ASSERT_NE(scratch, nullptr);
  EXPECT_TRUE(Names(root).empty());
  scratch->Write(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  ASSERT_EQ(scratch->Seek(0), 1);
  std::uint8_t back[3];
  EXPECT_EQ(scratch->Read(back, 3), 3u);
  EXPECT_EQ(std::string(back, back + 3), "abc");
  file.reset();
  EXPECT_TRUE(Names(root).empty());
}

// Every signal that would end the process leaves no named temporary behind: the handler
// removes it and the process ends with 128 + the signal.
TEST(PosixFileSystemSignals, EveryTerminatingSignalRemovesTheTemporaries) {
  const fsys::path root = kovessa::testing::MakeUniqueTempFolder("kovessa-signals");
  int signals[128];
  const int count = CleanupSignals(signals, 128);
  ASSERT_GT(count, 12);
  for (int i = 0; i < count; ++i) {
    const int signal = signals[i];
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallCleanupOnSignals();
      PosixFileSystem files(false);
      std::unique_ptr<File> file;
      if (files.MapDrive('O', root.string()) && (file = files.CreateTemporary("O:\\")) != nullptr) {
        file->Write(reinterpret_cast<const std::uint8_t*>("secret"), 6);
        const ssize_t told = ::write(ready[1], "r", 1);
        (void)told;
        for (;;) ::pause();
      }
      ::_exit(99);
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1) << signal;
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(fsys::is_empty(root)) << signal;
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << signal << " " << status;
    EXPECT_TRUE(fsys::is_empty(root)) << signal << ": " << ::testing::PrintToString(Names(root));
    for (const auto& entry : fsys::directory_iterator(root)) fsys::remove(entry.path());
  }
  fsys::remove_all(root);
}

}  // namespace
}  // namespace kovessa
