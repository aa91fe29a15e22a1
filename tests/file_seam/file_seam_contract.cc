// The behaviour every file seam promises, run over each implementation (see the harness files).
#include "tests/file_seam/file_seam_contract.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kovessa::testing {
namespace {

using Replace = FileSystem::Replace;
using Names = std::vector<std::string>;

// Gives back the count the file reports, so that a caller can compare it with the length it meant
// to write.
std::size_t WriteAll(File& file, const std::string& bytes) {
  return file.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Makes an uncommitted file in the directory and fills it. A null result is passed on for the test
// to ASSERT on, since a function that returns a value cannot use ASSERT itself.
std::unique_ptr<File> Temporary(FileSystem& seam, const std::string& directory, const std::string& bytes) {
  std::unique_ptr<File> file = seam.CreateTemporary(directory.c_str());
  if (file != nullptr) {
    EXPECT_EQ(WriteAll(*file, bytes), bytes.size());
  }
  return file;
}

// The whole file at `path` read through the seam; "<none>" when it cannot be opened.
std::string SeamContents(FileSystem& seam, const std::string& path) {
  std::unique_ptr<File> file = seam.Open(path.c_str(), FileMode::Read);
  // The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
  // string.
  if (file == nullptr) {
    return "<none>";
  }
  std::string bytes;
  std::uint8_t buffer[256];
  // Reads until a count of 0, so content longer than the buffer is put together from several
  // reads.
  for (std::size_t count; (count = file->Read(buffer, sizeof buffer)) > 0;) {
    bytes.append(reinterpret_cast<const char*>(buffer), count);
  }
  return bytes;
}

TEST_P(FileSeamContract, ATemporaryTakesItsNameOnlyWhenCommitted) {
  const std::string target = PathOf("out.txt");
  std::unique_ptr<File> file = Temporary(Seam(), harness->Directory(), "new bytes");
  ASSERT_NE(file, nullptr);
  // The data is already written, yet the target must not be visible before the commit. The size, 9
  // for "new bytes", is known through the open file alone.
  EXPECT_EQ(Seam().Inspect(target.c_str()), EntryKind::None);
  EXPECT_EQ(file->Size(), 9u);

  ASSERT_EQ(Seam().Commit(*file, target.c_str(), Replace::No), 1);
  EXPECT_EQ(Seam().Inspect(target.c_str()), EntryKind::File);
  // A file can be committed once. The list of names at the end also shows that this second attempt
  // left no "again.txt".
  EXPECT_EQ(Seam().Commit(*file, PathOf("again.txt").c_str(), Replace::No), 0) << "committed twice";
  file.reset();  // Windows lets no one else read a file while its writer holds it
  // The content is read both by the host and through the seam, so a fault shared by the seam's
  // writing and reading would still show.
  EXPECT_EQ(harness->HostContents("out.txt"), "new bytes");
  EXPECT_EQ(SeamContents(Seam(), target), "new bytes");
  EXPECT_EQ(harness->Names(), Names{"out.txt"}) << "the temporary left a name behind";
}

TEST_P(FileSeamContract, ATemporaryDestroyedUncommittedLeavesNothing) {
  std::unique_ptr<File> file = Temporary(Seam(), harness->Directory(), "never named");
  ASSERT_NE(file, nullptr);
  // Closing is not committing: the file is closed without error, and destroying it must still
  // leave the directory empty.
  ASSERT_EQ(file->Close(), 1);
  file.reset();
  EXPECT_EQ(harness->Names(), Names{});

  // A directory that does not exist is refused when the temporary is made, not later at the
  // commit.
  EXPECT_EQ(Seam().CreateTemporary(PathOf("missing").c_str()), nullptr);
  EXPECT_EQ(Seam().LastError(), FileError::NotFound);
}

// What lies at the target before a commit, planted by the host; false when it cannot be.
struct TakenName {
  // The label names the case in failure messages, plant sets it up, and kind is what Inspect must
  // still report after the refused commit. The lambdas in the table capture nothing, so they
  // convert to plain function pointers.
  const char* what;
  bool (*plant)(SeamHarness&);
  EntryKind kind;
};

const TakenName TAKEN_NAMES[] = {
    {"a file", [](SeamHarness& h) { h.PutFile("name", "old bytes"); return true; }, EntryKind::File},
    {"a directory", [](SeamHarness& h) { h.PutDirectory("name"); return true; }, EntryKind::Directory},
    {"a link to a file",
     [](SeamHarness& h) { h.PutFile("aim", "aimed at"); return h.PutLink("name", "aim"); }, EntryKind::Other},
    {"a link to nothing", [](SeamHarness& h) { return h.PutLink("name", "nowhere"); }, EntryKind::Other},
    {"a FIFO", [](SeamHarness& h) { return h.PutFifo("name"); }, EntryKind::Other},
};

TEST_P(FileSeamContract, ACommitWithoutReplacingNeverTakesATakenName) {
  for (const TakenName& taken : TAKEN_NAMES) {
    SCOPED_TRACE(taken.what);
    // Each case gets a new harness from the test's parameter, so that nothing planted earlier is
    // in the way. After the swap, fresh holds the old harness, which goes when this round ends.
    auto fresh = GetParam()();
    harness.swap(fresh);
    if (!taken.plant(*harness)) {
      continue;  // the host cannot make one
    }
    // Taken after planting, so it includes helpers such as the "aim" that a link points to. The
    // comparison below then shows that the refused commit added and removed nothing.
    const Names before = harness->Names();
    const std::string target = PathOf("name");
    std::unique_ptr<File> file = Temporary(Seam(), harness->Directory(), "new bytes");
    ASSERT_NE(file, nullptr);
    // The link to nothing is the telling case: no file can be reached through the name, but the
    // name is taken and the commit must still fail with Exists.
    EXPECT_EQ(Seam().Commit(*file, target.c_str(), Replace::No), 0);
    EXPECT_EQ(Seam().LastError(), FileError::Exists);
    // The uncommitted temporary has to go before the names are listed, or it could be counted
    // among them.
    file.reset();
    EXPECT_EQ(Seam().Inspect(target.c_str()), taken.kind);
    EXPECT_EQ(harness->Names(), before);
    // Inspect would report a file even if it had been overwritten, so for a plain file the content
    // is checked too.
    if (taken.kind == EntryKind::File) {
      EXPECT_EQ(harness->HostContents("name"), "old bytes");
    }
  }
}

TEST_P(FileSeamContract, ACommitThatReplacesTakesAFileOrLinkButNoDirectory) {
  // First the plain case: the old file gives way, and a single name is left in the directory.
  harness->PutFile("file", "old bytes");
  std::unique_ptr<File> file = Temporary(Seam(), harness->Directory(), "new bytes");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Seam().Commit(*file, PathOf("file").c_str(), Replace::Yes), 1);
  file.reset();
  EXPECT_EQ(harness->HostContents("file"), "new bytes");
  EXPECT_EQ(harness->Names(), Names{"file"});

  harness->PutDirectory("folder");
  file = Temporary(Seam(), harness->Directory(), "new bytes");
  ASSERT_NE(file, nullptr);
  // Permission to replace does not extend to directories. The folder must still be there
  // afterwards, not removed to make room.
  EXPECT_EQ(Seam().Commit(*file, PathOf("folder").c_str(), Replace::Yes), 0);
  EXPECT_EQ(Seam().LastError(), FileError::NotRegular);
  EXPECT_EQ(Seam().Inspect(PathOf("folder").c_str()), EntryKind::Directory);

  harness->PutFile("aim", "aimed at");
  const bool linked = harness->PutLink("link", "aim");
  // Hosts that cannot make links pass over this part, and the expected names at the end follow the
  // same flag.
  if (linked) {
    SCOPED_TRACE("a link is replaced itself, never written through");
    // The assignment destroys the temporary whose commit onto the folder was refused, so it is
    // gone before the link is tried.
    file = Temporary(Seam(), harness->Directory(), "new bytes");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(Seam().Commit(*file, PathOf("link").c_str(), Replace::Yes), 1);
    file.reset();
    EXPECT_EQ(Seam().Inspect(PathOf("link").c_str()), EntryKind::File);
    EXPECT_EQ(harness->HostContents("link"), "new bytes");
    // Had the commit written through the link, the new bytes would be in "aim" and the link would
    // still be a link. Both are checked.
    EXPECT_EQ(harness->HostContents("aim"), "aimed at");
  }
  // Without links, the temporary refused by the folder is still held here and must be dropped
  // before the names are listed. With links, this does nothing.
  file.reset();
  // The lists are compared as vectors, so the order of the names matters as well as the names.
  const Names expected = linked ? Names{"aim", "file", "folder", "link"} : Names{"aim", "file", "folder"};
  EXPECT_EQ(harness->Names(), expected) << "a temporary was left";
}

TEST_P(FileSeamContract, AProtectedFileIsNeverReplaced) {
  harness->PutFile("input.exe", "the input");
  // Protection is optional for a seam; one that has none skips the rest of the test.
  if (!harness->Protect("input.exe")) {
    GTEST_SKIP() << "this seam protects no input";
  }
  // Inspect reports protection as a kind of its own, so a caller can learn before a commit that
  // the name cannot be replaced.
  EXPECT_EQ(Seam().Inspect(PathOf("input.exe").c_str()), EntryKind::Protected);
  std::unique_ptr<File> file = Temporary(Seam(), harness->Directory(), "new bytes");
  ASSERT_NE(file, nullptr);
  // Replace::Yes is used because it is the stronger request: the refusal must come from the
  // protection, not from the name being taken.
  EXPECT_EQ(Seam().Commit(*file, PathOf("input.exe").c_str(), Replace::Yes), 0);
  EXPECT_EQ(Seam().LastError(), FileError::Protected);
  // An unrelated failure follows at once, to show that the Protected error does not stick to later
  // calls.
  EXPECT_EQ(Seam().Open(PathOf("missing").c_str(), FileMode::Read), nullptr);
  EXPECT_EQ(Seam().LastError(), FileError::NotFound) << "a later failure names its own cause";
  file.reset();
  EXPECT_EQ(harness->HostContents("input.exe"), "the input");
  EXPECT_EQ(harness->Names(), Names{"input.exe"});
}

TEST_P(FileSeamContract, InspectNamesEveryKindAndFollowsNoLink) {
  harness->PutFile("file", "bytes");
  harness->PutDirectory("folder");
  EXPECT_EQ(Seam().Inspect(PathOf("missing").c_str()), EntryKind::None);
  EXPECT_EQ(Seam().Inspect(PathOf("file").c_str()), EntryKind::File);
  EXPECT_EQ(Seam().Inspect(PathOf("folder").c_str()), EntryKind::Directory);
  // Exists asks for a file and DirectoryExists for a directory; each answers 0 for the other's
  // kind, so neither means that the name is merely taken.
  EXPECT_EQ(Seam().Exists(PathOf("file").c_str()), 1);
  EXPECT_EQ(Seam().Exists(PathOf("folder").c_str()), 0);
  EXPECT_EQ(Seam().DirectoryExists(PathOf("folder").c_str()), 1);
  EXPECT_EQ(Seam().DirectoryExists(PathOf("file").c_str()), 0);
  EXPECT_EQ(Seam().Exists(PathOf("missing").c_str()), 0);
  // The link leads to a file that exists, and Inspect must still say Other. It describes the name
  // itself and not what lies behind it.
  if (harness->PutLink("to file", "file")) {
    EXPECT_EQ(Seam().Inspect(PathOf("to file").c_str()), EntryKind::Other);
  }
  if (harness->PutLink("to folder", "folder")) {
    EXPECT_EQ(Seam().Inspect(PathOf("to folder").c_str()), EntryKind::Other);
  }
  if (harness->PutFifo("fifo")) {
    EXPECT_EQ(Seam().Inspect(PathOf("fifo").c_str()), EntryKind::Other);
  }
}

// A device name is no file that lies there (a question to replace it would be about nothing),
// and no name a file can get: making one under it fails as for any name the system cannot hold,
// so that the caller can choose another name, and the device is never written.
TEST_P(FileSeamContract, ADeviceNameIsNoFileAndTakesNone) {
  // A harness without device names runs no round here, which is why the check of the names after
  // the loop is guarded as well.
  for (const std::string& name : harness->DeviceNames()) {
    SCOPED_TRACE(name);
    const std::string path = PathOf(name);
    EXPECT_EQ(Seam().Inspect(path.c_str()), EntryKind::None);
    EXPECT_EQ(Seam().Exists(path.c_str()), 0);
    EXPECT_EQ(Seam().Open(path.c_str(), FileMode::CreateNew), nullptr);
    EXPECT_EQ(Seam().LastError(), FileError::BadName);
    // The temporary is made in the ordinary directory and takes its data; only the name given to
    // the commit is bad. The same file is offered twice, without and with replacing, so neither
    // choice may reach the device, and the first refusal leaves it able to be offered again.
    std::unique_ptr<File> temporary = Seam().CreateTemporary(harness->Directory().c_str());
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(WriteAll(*temporary, "data"), 4u);
    EXPECT_EQ(Seam().Commit(*temporary, path.c_str(), FileSystem::Replace::No), 0);
    EXPECT_EQ(Seam().LastError(), FileError::BadName);
    EXPECT_EQ(Seam().Commit(*temporary, path.c_str(), FileSystem::Replace::Yes), 0);
    EXPECT_EQ(Seam().LastError(), FileError::BadName);
    temporary.reset();
    // The source of the move is put there anew in each round. It must keep its name and bytes when
    // the move is refused, and it is the one name expected after the loop.
    harness->PutFile("kept", "bytes");
    EXPECT_EQ(Seam().MoveNoReplace(PathOf("kept").c_str(), path.c_str()), 0);
    EXPECT_EQ(Seam().LastError(), FileError::BadName);
    EXPECT_EQ(harness->HostContents("kept"), "bytes");
  }
  if (!harness->DeviceNames().empty()) {
    EXPECT_EQ(harness->Names(), Names{"kept"}) << "a temporary or a file was left";
  }
}

TEST_P(FileSeamContract, OpenTakesOnlyRegularFilesAndNamesItsErrors) {
  harness->PutFile("file", "old bytes");
  harness->PutDirectory("folder");
  EXPECT_EQ(Seam().Open(PathOf("missing").c_str(), FileMode::Read), nullptr);
  EXPECT_EQ(Seam().LastError(), FileError::NotFound);
  // CreateNew refuses a name that is taken and leaves the content alone, which is checked after
  // the folder cases.
  EXPECT_EQ(Seam().Open(PathOf("file").c_str(), FileMode::CreateNew), nullptr);
  EXPECT_EQ(Seam().LastError(), FileError::Exists);
  // For a directory the test asks only that opening fails, both to read and to write; it does not
  // fix which error is reported.
  EXPECT_EQ(Seam().Open(PathOf("folder").c_str(), FileMode::Read), nullptr);
  EXPECT_EQ(Seam().Open(PathOf("folder").c_str(), FileMode::CreateWrite), nullptr);
  EXPECT_EQ(harness->HostContents("file"), "old bytes");
  if (harness->PutLink("link", "file")) {
    SCOPED_TRACE("a link");
    EXPECT_EQ(Seam().Open(PathOf("link").c_str(), FileMode::Read), nullptr);
    EXPECT_EQ(Seam().LastError(), FileError::NotRegular);
    // CreateWrite through the link could empty the file it points to, so the target's bytes are
    // checked after the refusal.
    EXPECT_EQ(Seam().Open(PathOf("link").c_str(), FileMode::CreateWrite), nullptr);
    EXPECT_EQ(harness->HostContents("file"), "old bytes");
  }
  if (harness->PutFifo("fifo")) {
    SCOPED_TRACE("a FIFO, which no writer opens: opening it must not wait");
    EXPECT_EQ(Seam().Open(PathOf("fifo").c_str(), FileMode::Read), nullptr);
    EXPECT_EQ(Seam().LastError(), FileError::NotRegular);
  }

  std::unique_ptr<File> file = Seam().Open(PathOf("file").c_str(), FileMode::ReadWriteExisting);
  ASSERT_NE(file, nullptr);
  // Opening an existing file to read and write must not cut it. Skipping the 4 bytes of "old " and
  // writing 5 gives position 9 and the content "old BYTES".
  ASSERT_EQ(file->Seek(4), 1);
  EXPECT_EQ(WriteAll(*file, "BYTES"), 5u);
  EXPECT_EQ(file->Position(), 9u);
  EXPECT_EQ(file->Close(), 1);
  // The writer is released before the host reads the file, since an open writer can shut other
  // readers out.
  file.reset();
  EXPECT_EQ(harness->HostContents("file"), "old BYTES");

  // The same mode that failed on "file" must succeed on a free name.
  file = Seam().Open(PathOf("new").c_str(), FileMode::CreateNew);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteAll(*file, "made"), 4u);
  EXPECT_EQ(file->Close(), 1);
  file.reset();
  EXPECT_EQ(harness->HostContents("new"), "made");
}

// A path that is not valid code page 932 reaches no file: every operation fails on it and says
// why, whatever the error of the call before it was.
TEST_P(FileSeamContract, AnUnconvertibleNameFailsWithItsOwnError) {
  // One call of the seam that is given the bad path. The function is true when the call fails as
  // it should; good is a file that exists, for calls that take two paths.
  struct Operation {
    const char* what;
    bool (*fails)(FileSystem& seam, const std::string& bad, const std::string& good);
  };
  // In the two-path calls the other path is usable, so the bad one is the sole cause of failure.
  // Had a copy or move gone through, a name ending in ".copy" or ".moved" would show in the final
  // list.
  static const Operation OPERATIONS[] = {
      {"open to read", [](FileSystem& s, const std::string& bad, const std::string&) {
         return s.Open(bad.c_str(), FileMode::Read) == nullptr; }},
      {"open to create", [](FileSystem& s, const std::string& bad, const std::string&) {
         return s.Open(bad.c_str(), FileMode::CreateNew) == nullptr; }},
      {"remove", [](FileSystem& s, const std::string& bad, const std::string&) { return s.Remove(bad.c_str()) == 0; }},
      {"exists", [](FileSystem& s, const std::string& bad, const std::string&) { return s.Exists(bad.c_str()) == 0; }},
      {"directory exists", [](FileSystem& s, const std::string& bad, const std::string&) {
         return s.DirectoryExists(bad.c_str()) == 0; }},
      {"inspect", [](FileSystem& s, const std::string& bad, const std::string&) {
         return s.Inspect(bad.c_str()) == EntryKind::None; }},
      {"copy from", [](FileSystem& s, const std::string& bad, const std::string& good) {
         return s.CopyNoReplace(bad.c_str(), (good + ".copy").c_str()) == 0; }},
      {"copy to", [](FileSystem& s, const std::string& bad, const std::string& good) {
         return s.CopyNoReplace(good.c_str(), bad.c_str()) == 0; }},
      {"move from", [](FileSystem& s, const std::string& bad, const std::string& good) {
         return s.MoveNoReplace(bad.c_str(), (good + ".moved").c_str()) == 0; }},
      {"move to", [](FileSystem& s, const std::string& bad, const std::string& good) {
         return s.MoveNoReplace(good.c_str(), bad.c_str()) == 0; }},
      {"enter", [](FileSystem& s, const std::string& bad, const std::string&) {
         return s.SetCurrentDirectory(bad.c_str()) == 0; }},
      {"temporary in", [](FileSystem& s, const std::string& bad, const std::string&) {
         return s.CreateTemporary(bad.c_str()) == nullptr; }},
      {"scratch in", [](FileSystem& s, const std::string& bad, const std::string&) {
         return s.CreateScratch(bad.c_str()) == nullptr; }},
  };
  // A two-byte character cut by the end of the path, and a first byte with a second byte that
  // makes no character.
  const std::string unconvertible[] = {"cut\x81", "bad\x81\x7f"};
  harness->PutFile("file", "bytes");
  const std::string good = PathOf("file");
  // In code page 932 the byte 0x81 opens a two-byte character, whose second byte lies in 0x40 to
  // 0x7E or 0x80 to 0xFC. The first name ends too early, and 0x7F in the second falls in the gap.
  for (const std::string& name : unconvertible) {
    const std::string bad = PathOf(name);
    for (const Operation& operation : OPERATIONS) {
      // The first three characters, "cut" or "bad", tell the names apart and keep the broken bytes
      // out of the failure messages.
      SCOPED_TRACE(std::string(operation.what) + " " + name.substr(0, 3));
      // Sets the last error to a different one before each operation, so that BadName below must
      // come from the operation itself. This matters most for exists and inspect, whose failing
      // result looks like an ordinary answer that nothing is there.
      EXPECT_EQ(Seam().Open(PathOf("missing").c_str(), FileMode::Read), nullptr);
      ASSERT_EQ(Seam().LastError(), FileError::NotFound);
      EXPECT_TRUE(operation.fails(Seam(), bad, good));
      EXPECT_EQ(Seam().LastError(), FileError::BadName);
    }
    // Commit is tried apart from the table because it needs a live temporary besides the path.
    SCOPED_TRACE(std::string("commit to ") + name.substr(0, 3));
    std::unique_ptr<File> file = Temporary(Seam(), harness->Directory(), "new bytes");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Seam().Open(PathOf("missing").c_str(), FileMode::Read), nullptr);
    EXPECT_EQ(Seam().Commit(*file, bad.c_str(), Replace::No), 0);
    EXPECT_EQ(Seam().LastError(), FileError::BadName);
  }
  // The temporaries of the loop are destroyed by now, so the one planted file should be all that
  // is left.
  EXPECT_EQ(harness->Names(), Names{"file"}) << "an operation made or moved something";
  EXPECT_EQ(harness->HostContents("file"), "bytes");
}

TEST_P(FileSeamContract, RemoveTakesOnlyFiles) {
  harness->PutFile("file", "bytes");
  harness->PutDirectory("folder");
  EXPECT_EQ(Seam().Remove(PathOf("file").c_str()), 1);
  EXPECT_EQ(Seam().Inspect(PathOf("file").c_str()), EntryKind::None);
  // The second removal shows that a missing file is an error, not a success with nothing to do.
  EXPECT_EQ(Seam().Remove(PathOf("file").c_str()), 0);
  EXPECT_EQ(Seam().LastError(), FileError::NotFound);
  // A folder is refused even though it is empty, and it must still be there afterwards.
  EXPECT_EQ(Seam().Remove(PathOf("folder").c_str()), 0);
  EXPECT_EQ(Seam().LastError(), FileError::NotRegular);
  EXPECT_EQ(Seam().Inspect(PathOf("folder").c_str()), EntryKind::Directory);
}

TEST_P(FileSeamContract, CopyAndMoveNeverReplace) {
  harness->PutFile("a", "first");
  harness->PutFile("b", "second");
  // Both calls have a source that exists and a target that is taken, so the target is the one
  // reason to refuse.
  EXPECT_EQ(Seam().CopyNoReplace(PathOf("a").c_str(), PathOf("b").c_str()), 0);
  EXPECT_EQ(Seam().LastError(), FileError::Exists);
  EXPECT_EQ(Seam().MoveNoReplace(PathOf("a").c_str(), PathOf("b").c_str()), 0);
  EXPECT_EQ(Seam().LastError(), FileError::Exists);
  EXPECT_EQ(harness->HostContents("b"), "second");

  // That "a" can still be copied shows that the refused move did not take it away.
  EXPECT_EQ(Seam().CopyNoReplace(PathOf("a").c_str(), PathOf("c").c_str()), 1);
  EXPECT_EQ(harness->HostContents("c"), "first");
  EXPECT_EQ(Seam().MoveNoReplace(PathOf("a").c_str(), PathOf("d").c_str()), 1);
  EXPECT_EQ(harness->HostContents("d"), "first");
  // The copy left its source and the move did not, so "a" is gone and "b", "c" and "d" remain. The
  // extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(harness->Names(), (Names{"b", "c", "d"}));
}

TEST_P(FileSeamContract, AScratchFileHoldsDataAndLeavesNoName) {
  std::unique_ptr<File> scratch = Seam().CreateScratch(harness->Directory().c_str());
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(WriteAll(*scratch, "scratch data"), 12u);
  // Position 8 is just past "scratch ", so 4 of the 12 bytes are left. The read asks for 8 and
  // must report the 4 it got.
  ASSERT_EQ(scratch->Seek(8), 1);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(scratch->Read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::memcmp(buffer, "data", 4), 0);
  // The file is dropped without any commit, and the directory must be empty again.
  scratch.reset();
  EXPECT_EQ(harness->Names(), Names{});
}

TEST_P(FileSeamContract, RelativePathsFollowTheCurrentDirectory) {
  char previous[1024];
  // The directory in force before the test is kept so that the last line can put it back.
  ASSERT_EQ(Seam().GetCurrentDirectory(previous, sizeof previous), 1);
  harness->PutDirectory("sub");
  ASSERT_EQ(Seam().SetCurrentDirectory(PathOf("sub").c_str()), 1);
  // A directory that does not fit is refused, or given in a shorter form that names it (a
  // drive-style alias on Windows).
  char tiny[4];
  // Leaves NotFound as the last error, so that NameTooLong below can only come from the call that
  // is tested.
  EXPECT_EQ(Seam().Open(PathOf("missing").c_str(), FileMode::Read), nullptr);
  if (Seam().GetCurrentDirectory(tiny, sizeof tiny) == 1) {
    // The buffer has room for three characters and the terminator. A shorter form has to fit with
    // its terminator and has to name a directory that exists.
    EXPECT_LT(std::strlen(tiny), sizeof tiny);
    EXPECT_EQ(Seam().Inspect(tiny), EntryKind::Directory) << tiny;
  } else {
    EXPECT_EQ(Seam().LastError(), FileError::NameTooLong);
  }
  // A failed change must leave the current directory as it was: the relative file made next still
  // has to land in "sub".
  EXPECT_EQ(Seam().SetCurrentDirectory(PathOf("missing").c_str()), 0);
  std::unique_ptr<File> file = Seam().Open("relative.txt", FileMode::CreateWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteAll(*file, "here"), 4u);
  EXPECT_EQ(file->Close(), 1);
  file.reset();
  // The host finds the file under "sub", so the bare name was resolved against the directory set
  // above and not against the harness's own.
  EXPECT_EQ(harness->HostContents("sub\\relative.txt"), "here");
  // The path climbs out of "sub" and back in, which shows that parent steps also start from the
  // current directory.
  EXPECT_EQ(Seam().Inspect("..\\sub\\relative.txt"), EntryKind::File);
  EXPECT_EQ(Seam().SetCurrentDirectory(previous), 1);
}

}  // namespace
}  // namespace kovessa::testing
