// Extraction into a target directory of the in-memory file system: contents, names, the rename
// list, the overwrite question, the temporary file, and what happens on every kind of failure.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "container/key_check.h"
#include "container/extract_all.h"
#include "creator/container_writer.h"
#include "longnames/name_set.h"
#include "longnames/rename_list.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"

namespace kovessa {
namespace {

// Words are drawn from a small set, so the text repeats itself and packs well. The generator
// starts from the given seed, so a second call with the same arguments yields the same bytes.
// Tests rely on this when they call Text(700, 1) once to store a file and again to state what must
// come out. The last word is cut to meet the size exactly.
std::string Text(std::size_t size, unsigned seed) {
  static const char* words[] = {"vault ", "door ", "key ", "file\r\n", "the ", "open ", "steel ", "dial, "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += words[random() % 8];
  text.resize(size);
  return text;
}

// The low byte of each random number is kept, so zero bytes and bytes above 0x7F occur and there
// is little for compression to gain. Like Text, it is repeatable for a given seed.
std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The third member of ContainerFile keeps its default here. Only the test with data that ends
// early sets it, to hand over bytes that are already compressed.
ContainerFile File(const std::string& name, const std::string& data) {
  return ContainerFile{name, std::vector<std::uint8_t>(data.begin(), data.end())};
}

// A container in memory, unlocked, and a file system with the target directory "O:\out".
struct Fixture {
  ContainerRecipe recipe;
  MemoryBlockSource blocks;
  ContainerContext context;
  TestFileSystem files;
  RecordingExtractionUser user;
  ExtractionSummary summary;
  ExtractionOptions options;

  // With flags 0 the data is stored as it is; tests pass a value with bit 0x8000 to have it
  // compressed. The current directory is deliberately not the target, so a file made relative to
  // the current directory would be missing from "O:\out" and fail the checks.
  explicit Fixture(std::vector<ContainerFile> stored, std::uint16_t flags = 0) {
    recipe.flags = flags;
    recipe.key = "Key";
    recipe.files = std::move(stored);
    files.AddDirectory("O:\\out");
    files.AddDirectory("O:\\work");
    EXPECT_EQ(files.SetCurrentDirectory("O:\\work"), 1);
  }

  // The blocks are built afresh from the recipe on each call, which discards anything a test put
  // into them. A test that damages the blocks must therefore call ExtractUnlocked itself.
  int Extract(const char* directory = "O:\\out") {
    blocks = MakeContainerBlocks(recipe);
    return ExtractUnlocked(directory);
  }

  // Runs one extraction on the blocks as they stand: open the first block, pass the key check,
  // extract, close. The checks after it hold for success and failure alike, so every test that
  // goes through here also tests for leaks and for a summary that contradicts the disk.
  int ExtractUnlocked(const char* directory = "O:\\out") {
    EXPECT_EQ(OpenBlock(context, blocks, "BLOCK0", BLOCK_TYPE), 1);
    // The buffer starts as zeros and PadKey then works on it in place. The copy has no length
    // check, so a recipe's key must be shorter than KEY_BUFFER_SIZE.
    char padded[KEY_BUFFER_SIZE] = {};
    std::strcpy(padded, recipe.key.c_str());
    PadKey(padded);
    EXPECT_EQ(CheckKey(reinterpret_cast<std::uint8_t*>(padded), context), KeyVerdict::Accepted);
    const int result = ExtractAll(context, blocks, files, user, directory, &summary, options);
    // The block has to be closed before the counts are compared, because a block still held would
    // leave one acquire without its release.
    CloseBlock(context);
    EXPECT_EQ(files.OpenFileCount(), 0);
    EXPECT_EQ(blocks.acquireCount, blocks.releaseCount);
    // Whatever happened, no temporary file or reservation is left, and the result and the
    // reports agree with what lies on disk.
    EXPECT_TRUE(files.PendingTemporaries().empty());
    // The result is 1 only if the summary has nothing to complain of. A file the user declined
    // does not spoil it, but a file written under a made-up name does, even though its data is
    // complete.
    EXPECT_EQ(result, summary.AllWritten() ? 1 : 0);
    for (const ExtractedFile& file : summary.files) {
      const bool onDisk = file.status == FileStatus::Written || file.status == FileStatus::KeptShortName ||
                          file.status == FileStatus::FallbackName;
      // A path is recorded exactly for the three statuses that leave a file on disk. Declined,
      // damaged and passed-over files must have an empty path, so a caller can use the path as the
      // sign that there is something to open.
      EXPECT_EQ(!file.path.empty(), onDisk) << file.storedName;
      if (onDisk) {
        EXPECT_EQ(files.Exists(file.path.c_str()), 1) << file.path;
      }
    }
    for (const std::string& path : user.writtenFiles) EXPECT_EQ(files.Exists(path.c_str()), 1) << path;
    return result;
  }
};

// The rename list's bytes for entries (short, long), all in state 0.
std::string ListBytes(std::uint16_t count, const std::vector<std::pair<std::string, std::string>>& entries) {
  // The layout is a two-byte count, low byte first, then for each entry a length byte and the
  // short name, a length byte and the long name, and one state byte. The entry {"a.txt", "a.txt"}
  // takes 1 + 5 + 1 + 5 + 1 = 13 bytes. The count is passed separately and must match the number
  // of entries; names must not exceed 255 bytes, or their length byte wraps.
  std::string bytes;
  bytes.push_back(static_cast<char>(count & 0xFF));
  bytes.push_back(static_cast<char>(count >> 8));
  for (const auto& [shortName, longName] : entries) {
    bytes.push_back(static_cast<char>(shortName.size()));
    bytes += shortName;
    bytes.push_back(static_cast<char>(longName.size()));
    bytes += longName;
    bytes.push_back('\0');
  }
  return bytes;
}

TEST(ExtractAllTest, NoFilesWritesOnlyAnEmptyRenameList) {
  // Even without files the list is made, and it consists of the two zero bytes of the count. The
  // empty event list shows that writing the rename list is not reported to the user as a written
  // file.
  Fixture f({});
  EXPECT_EQ(f.Extract(), 1);
  EXPECT_EQ(f.files.Contents("O:\\out\\InFile.dat"), ListBytes(0, {}));
  EXPECT_EQ(f.files.Files(), std::vector<std::string>{"O:\\out\\InFile.dat"});
  EXPECT_TRUE(f.user.events.empty());
}

TEST(ExtractAllTest, WritesEveryFileUnderItsShortNameCompressedOrNot) {
  // Sizes around the chunk of 256, empty, a two-byte name, a long name, and a file that crosses
  // from "BLOCK0" into "BLOCK1" inside a chunk.
  const std::vector<ContainerFile> stored = {
      File("empty.txt", ""),
      File("chunk.bin", Noise(256, 1)),
      File("chunk1.bin", Noise(257, 2)),
      File("Annual report 1998.doc", Text(5000, 3)),
      File("\x93\xFA\x96\x7B\x8C\xEA.txt", Text(300, 4)),
      File("big.dat", Noise(BLOCK_SPAN + 999, 5)),
      File("text.txt", Text(200000, 6)),
  };
  // Same order as the stored files. Only the long name changes: "Annual report 1998.doc" loses its
  // blanks, keeps the first seven characters "Annualr", and gets the digit 0 before its extension.
  // The two-byte name is short enough to stay.
  const char* shortNames[] = {"empty.txt", "chunk.bin", "chunk1.bin", "Annualr0.doc",
                              "\x93\xFA\x96\x7B\x8C\xEA.txt", "big.dat", "text.txt"};
  // 0x87D0 is 0x07D0 with bit 0x8000 added, and that bit turns compression on. Both rounds must
  // give the same files, reports and list, and differ only in the use of scratch files.
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x87D0}}) {
    Fixture f(stored, flags);
    ASSERT_EQ(f.Extract(), 1) << "flags " << flags;
    EXPECT_EQ(f.summary.written, 7);
    std::vector<std::string> expectedReports;
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const std::string path = std::string("O:\\out\\") + shortNames[i];
      EXPECT_EQ(f.files.Contents(path.c_str()), std::string(stored[i].data.begin(), stored[i].data.end()))
          << shortNames[i] << " flags " << flags;
      expectedReports.push_back(path);
      entries.emplace_back(shortNames[i], stored[i].name);
    }
    EXPECT_EQ(f.user.writtenFiles, expectedReports);
    EXPECT_TRUE(f.user.questions.empty());
    EXPECT_EQ(f.files.Contents("O:\\out\\InFile.dat"), ListBytes(7, entries));
    // Compressed data went through a scratch file without a name, in the target directory.
    int scratches = 0;
    for (const std::string& entry : f.files.Log()) scratches += entry == "scratch O:\\out";
    // One scratch file is expected for each compressed file, the empty one included, and none at
    // all when the data is stored uncompressed.
    EXPECT_EQ(scratches, flags != 0 ? 7 : 0);
    EXPECT_EQ(f.files.OpenScratchCount(), 0);
  }
}

TEST(ExtractAllTest, TrailingSeparatorGivesTheSameTargets) {
  // A separator must be added only where the directory lacks one; otherwise the second round would
  // report "O:\out\\a.txt".
  for (const char* directory : {"O:\\out", "O:\\out\\"}) {
    Fixture f({File("a.txt", "alpha")});
    ASSERT_EQ(f.Extract(directory), 1);
    EXPECT_EQ(f.user.writtenFiles, std::vector<std::string>{"O:\\out\\a.txt"}) << directory;
    EXPECT_EQ(f.files.Contents("O:\\out\\a.txt"), "alpha");
  }
}

TEST(ExtractAllTest, StoredNamesCannotLeaveTheTargetDirectory) {
  // Each name tries a different way out: parent directories, a drive letter, an absolute path. In
  // the fourth, both 0x5C bytes are second halves of two-byte characters, so cutting there would
  // wrongly shorten a harmless name.
  Fixture f({File("..\\..\\x.txt", "one"), File("C:y.txt", "two"), File("/etc/z.txt", "three"),
             File("\x95\x5C\x83\x5C.txt", "four")});
  ASSERT_EQ(f.Extract(), 1);
  EXPECT_EQ(f.files.Contents("O:\\out\\x.txt"), "one");
  EXPECT_EQ(f.files.Contents("O:\\out\\y.txt"), "two");
  EXPECT_EQ(f.files.Contents("O:\\out\\z.txt"), "three");
  EXPECT_EQ(f.files.Contents("O:\\out\\\x95\x5C\x83\x5C.txt"), "four");
  for (const std::string& path : f.files.Files()) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The loop covers the rename list too, since it is in the same file system.
    EXPECT_EQ(path.rfind("O:\\out\\", 0), 0u) << path;
  }
}

TEST(ExtractAllTest, DeclinedFileStaysAsItWasAndLaterFilesKeepTheirData) {
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    // The declined file stands between two others on purpose. Its data must still be read past; if
    // it were not, "last.txt" would start with the 900 bytes that belong to "keep.txt".
    Fixture f({File("first.txt", Text(700, 1)), File("keep.txt", Text(900, 2)), File("last.txt", Text(400, 3))},
              flags);
    f.files.AddFile("O:\\out\\keep.txt", "mine, not the container's");
    // Answers are used up in the order of the questions, and 0 means no.
    f.user.answers = {0};
    // A refusal by the user is not a failure, so the result is still 1.
    ASSERT_EQ(f.Extract(), 1);
    EXPECT_EQ(f.user.questions, std::vector<std::string>{"O:\\out\\keep.txt"});
    EXPECT_EQ(f.files.Contents("O:\\out\\keep.txt"), "mine, not the container's");
    EXPECT_EQ(f.files.Contents("O:\\out\\first.txt"), Text(700, 1));
    EXPECT_EQ(f.files.Contents("O:\\out\\last.txt"), Text(400, 3));
    EXPECT_EQ(f.summary.declined, 1);
    // The declined entry was dropped and overwritten by the next one.
    EXPECT_EQ(f.files.Contents("O:\\out\\InFile.dat"),
              ListBytes(2, {{"first.txt", "first.txt"}, {"last.txt", "last.txt"}}));
  }
}

TEST(ExtractAllTest, AcceptedOverwriteReplacesTheFile) {
  Fixture f({File("a.txt", "new")});
  f.files.AddFile("O:\\out\\a.txt", "old and longer");
  f.user.answers = {1};
  ASSERT_EQ(f.Extract(), 1);
  EXPECT_EQ(f.files.Contents("O:\\out\\a.txt"), "new");
  // The order counts here: the question comes before the report, and the report comes once for the
  // replaced file.
  EXPECT_EQ(f.user.events, (std::vector<std::string>{"ask O:\\out\\a.txt", "written O:\\out\\a.txt"}));
}

TEST(ExtractAllTest, DiskFullMidFileCostsOnlyThatFile) {
  const std::vector<ContainerFile> stored = {File("small.txt", "fits"), File("large.bin", Noise(300000, 9)),
                                             File("after.txt", "still written")};
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    // A first run counts the writes made before "large.bin" comes up; one write of it fails.
    Fixture probe(stored, flags);
    ASSERT_EQ(probe.Extract(), 1);
    int writesBefore = 0;
    for (const std::string& entry : probe.files.Log()) {
      // The loop stops at the first log entry that names "large.bin", so the count covers only
      // what went before. It can be used in the second run because both runs use the same recipe
      // and do the same writes up to that point.
      if (entry.find("large.bin") != std::string::npos) break;
      if (entry.rfind("write ", 0) == 0) ++writesBefore;
    }
    Fixture f(stored, flags);
    f.files.AddFile("O:\\out\\large.bin", "the old one");
    // The offset of 2 puts the failure past the writes of "small.txt" and among those for
    // "large.bin". With 300000 bytes that do not pack well, there are enough writes for one in the
    // middle to fail.
    f.files.FailWrite(writesBefore + 2);
    EXPECT_EQ(f.Extract(), 0) << "flags " << flags;
    EXPECT_EQ(f.user.writtenFiles, (std::vector<std::string>{"O:\\out\\small.txt", "O:\\out\\after.txt"}));
    EXPECT_EQ(f.summary.failure, ExtractFailure::WriteFailed);
    EXPECT_EQ(f.summary.files[1].status, FileStatus::PassedOver);
    EXPECT_EQ(f.summary.files[1].reason, FileReason::DiskFull);
    EXPECT_EQ(f.files.Contents("O:\\out\\large.bin"), "the old one");  // never replaced by a cut copy
    EXPECT_EQ(f.files.Contents("O:\\out\\after.txt"), "still written");
    // The list holds the files that were written, for the rename step.
    EXPECT_EQ(f.files.Contents("O:\\out\\InFile.dat"),
              ListBytes(2, {{"small.txt", "small.txt"}, {"after.txt", "after.txt"}}));
  }
}

TEST(ExtractAllTest, ReadOnlyDirectoryFailsEveryFileButReadsThemAll) {
  // Both files must be counted as passed over, which shows that the first refusal does not end the
  // loop over the files.
  Fixture f({File("a.txt", "a"), File("b.txt", "b")});
  f.files.MakeReadOnly("O:\\out");
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_TRUE(f.user.writtenFiles.empty());
  EXPECT_EQ(f.summary.failure, ExtractFailure::OutputRefused);
  EXPECT_EQ(f.summary.passedOver, 2);
}

TEST(ExtractAllTest, OneRefusedOutputDoesNotHideTheOthers) {
  // The refused file is the middle one, so the exact contents of "c.txt" prove that the data of
  // "b.txt" was skipped in full and the stream stayed in step.
  Fixture f({File("a.txt", Text(1000, 1)), File("b.txt", Text(1000, 2)), File("c.txt", Text(1000, 3))});
  f.files.RefuseCreate("O:\\out\\b.txt");
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_EQ(f.user.writtenFiles, (std::vector<std::string>{"O:\\out\\a.txt", "O:\\out\\c.txt"}));
  EXPECT_EQ(f.files.Contents("O:\\out\\c.txt"), Text(1000, 3));
  EXPECT_EQ(f.summary.failure, ExtractFailure::OutputRefused);
}

TEST(ExtractAllTest, ScratchFileThatCannotBeCreatedPassesTheFileOver) {
  // Compression is needed for this case, as uncompressed data does not use a scratch file and the
  // refusal would never be met.
  Fixture f({File("a.txt", Text(1000, 1)), File("b.txt", Text(1000, 2))}, 0x8000);
  f.files.RefuseScratch();
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_TRUE(f.user.writtenFiles.empty());
  // The rename list is still written although no file made it to disk.
  EXPECT_EQ(f.files.Files(), std::vector<std::string>{"O:\\out\\InFile.dat"});
  EXPECT_EQ(f.summary.files[0].reason, FileReason::CreateDenied);  // the fake refuses for want of permission
}

TEST(ExtractAllTest, CompressedFileThatEndsEarlyIsNotReported) {
  // "A0 80" is a literal 0x41 and then nothing: the end item never comes.
  ContainerFile truncated{"cut.txt", {0xA0, 0x80}, true};
  // In bits, A0 80 is a 1, then 01000001, which is 0x41 or "A", then seven zeros. The further zero
  // byte supplies the end that the first file lacks. The good file comes second to show that
  // damage inside one file's data does not stop the next.
  ContainerFile fine{"fine.txt", {0xA0, 0x80, 0x00}, true};
  Fixture f({truncated, fine}, 0x8000);
  f.files.AddFile("O:\\out\\cut.txt", "the old one");
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_EQ(f.user.writtenFiles, std::vector<std::string>{"O:\\out\\fine.txt"});
  EXPECT_EQ(f.files.Contents("O:\\out\\fine.txt"), "A");
  EXPECT_EQ(f.files.Contents("O:\\out\\cut.txt"), "the old one");  // damaged data replaces nothing
  EXPECT_EQ(f.summary.failure, ExtractFailure::DamagedFile);
  EXPECT_EQ(f.summary.files[0].status, FileStatus::Damaged);
}

TEST(ExtractAllTest, UnwritableNamesGetFallbackNamesAndKeepTheirData) {
  // Nothing left after reduction, "..", a control character, a broken two-byte character whose
  // "/" hides behind a lead byte until a blank is dropped, ".": each is written under a
  // made-up name that no other name of the container has.
  Fixture f({File("dir\\", "x"), File("a.txt", "alpha"), File("..", "y"), File("bell\x07.txt", "ring"),
             File("\xE5 \xEC/", "hidden"), File("file-06.bin", "a stored name"), File(".", "z")});
  // Each round gets an empty file system so that the second does not meet the files of the first.
  // The expected names are the same on both roads.
  for (NameRoad road : {NameRoad::ShortNames, NameRoad::LongNames}) {
    f.files = TestFileSystem();
    f.files.AddDirectory("O:\\out");
    f.options.names = road;
    EXPECT_EQ(f.Extract(), 0);
    EXPECT_EQ(f.summary.failure, ExtractFailure::NameChanged);
    // A made-up name is "file-", the position counted from 1 in two digits, and an extension:
    // "bell\x07.txt" is fourth and keeps ".txt", so it becomes "file-04.txt", while names without
    // a usable extension get ".bin". The sixth file really is stored as "file-06.bin" and
    // therefore counts as written under its own name.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"file-01.bin", "x"}, {"a.txt", "alpha"}, {"file-03.bin", "y"}, {"file-04.txt", "ring"},
        {"file-05.bin", "hidden"}, {"file-06.bin", "a stored name"}, {"file-07.bin", "z"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(f.summary.files[i].name, expected[i].first) << i;
      EXPECT_EQ(f.files.Contents(("O:\\out\\" + expected[i].first).c_str()), expected[i].second) << i;
      const bool made = i != 1 && i != 5;
      EXPECT_EQ(f.summary.files[i].status, made ? FileStatus::FallbackName : FileStatus::Written) << i;
    }
    EXPECT_EQ(f.summary.files[3].storedName, "bell\x07.txt");
    // Files under made-up names are included in the written count, so this count alone does not
    // tell that the result is 0.
    EXPECT_EQ(f.summary.written, 7);
  }
}

TEST(ExtractAllTest, TargetPathOverTheLimitIsPassedOver) {
  // A directory of 255 bytes leaves room for names of up to 3 bytes after the separator; the
  // shortest candidate for the first name ("a1.txt") does not fit.
  const std::string directory = "O:\\" + std::string(252, 'd');
  Fixture f({File("abcdefgh.txt", "too long"), File("a.b", "fits")});
  f.files.AddDirectory(directory.c_str());
  EXPECT_EQ(f.Extract(directory.c_str()), 0);
  EXPECT_EQ(f.summary.passedOver, 1);
  EXPECT_EQ(f.files.Contents((directory + "\\a.b").c_str()), "fits");
}

TEST(ExtractAllTest, DamagedContainersFailBeforeAnyFileIsWritten) {
  Fixture f({File("a.txt", "alpha")});
  f.blocks = MakeContainerBlocks(f.recipe);
  // Declare 253 files: fileCount stands after banner, flags, description, title and keyLength.
  std::vector<std::uint8_t> stream = WriteContainerStream(f.recipe);
  // Each of the three strings has one length byte before it, and flags and keyLength take two
  // bytes each. With empty strings the sum is 1 + 2 + 1 + 1 + 2 = 7. Changing the low byte is
  // enough: the recipe has one file, so the high byte is already 0.
  const std::size_t at = 1 + f.recipe.banner.size() + 2 + 1 + f.recipe.description.size() + 1 + f.recipe.title.size() + 2;
  stream[at] = 253;
  f.blocks.SetBlock("BLOCK0", stream);
  ContainerContext context;
  // ExtractAll is called directly here, without the key check of ExtractUnlocked, because the
  // header is refused before any file data is needed.
  ASSERT_EQ(OpenBlock(context, f.blocks, "BLOCK0", BLOCK_TYPE), 1);
  EXPECT_EQ(ExtractAll(context, f.blocks, f.files, f.user, "O:\\out", &f.summary), 0);
  EXPECT_EQ(f.summary.failure, ExtractFailure::DamagedHeader);
  EXPECT_TRUE(f.files.Files().empty());
  CloseBlock(context);

  // The same summary is passed again, so the second failure must replace the one left from the
  // first call.
  ContainerContext closed;
  EXPECT_EQ(ExtractAll(closed, f.blocks, f.files, f.user, "O:\\out", &f.summary), 0);
  EXPECT_EQ(f.summary.failure, ExtractFailure::NoBlock);
}

TEST(ExtractAllTest, MissingOrShortBlocksStopTheExtraction) {
  struct Case {
    bool dropLastBlock;
    ExtractFailure failure;
  };
  for (Case c : {Case{true, ExtractFailure::MissingBlock}, Case{false, ExtractFailure::DamagedStream}}) {
    // "big.bin" is longer than a block, so it starts in the first block and ends in the second.
    // "a.txt" lies wholly in the first and survives, while "z.txt" comes after the fault.
    Fixture f({File("a.txt", "alpha"), File("big.bin", Noise(BLOCK_SPAN + 500, 1)), File("z.txt", "zeta")});
    auto blocks = CutIntoBlocks(WriteContainerStream(f.recipe));
    ASSERT_EQ(blocks.size(), 2u);
    if (c.dropLastBlock) {
      blocks.pop_back();
    } else {
      // More than 500 bytes belong in the last block, so 100 end in the middle of "big.bin". The
      // block can be found, but it runs out too soon, which is a different failure from a block
      // that is not there.
      blocks.back().resize(100);
    }
    f.blocks = MemoryBlockSource();
    f.blocks.SetBlocks(blocks);
    f.files.AddFile("O:\\out\\big.bin", "the old one");
    // Calling Extract here would rebuild whole blocks from the recipe and undo the damage.
    EXPECT_EQ(f.ExtractUnlocked(), 0);
    EXPECT_EQ(f.summary.failure, c.failure);
    EXPECT_EQ(f.user.writtenFiles, std::vector<std::string>{"O:\\out\\a.txt"});
    EXPECT_EQ(f.files.Contents("O:\\out\\big.bin"), "the old one");
    EXPECT_EQ(f.summary.files[1].status, FileStatus::Damaged);
    EXPECT_EQ(f.summary.files[2].status, FileStatus::PassedOver);
    // Once the stream itself is broken, no later file can be located, so the rest are passed over.
    // This differs from damage within a compressed file, after which extraction goes on.
    EXPECT_EQ(f.summary.files[2].reason, FileReason::StreamEnded);
  }
}

TEST(ExtractAllTest, ExistingRenameFilesAreNeverClobbered) {
  Fixture f({File("InFile.dat", "not the list"), File("STOLNAME.EXE", "not the program")});
  // Moving out of the way of a reserved name is an ordinary short name, not a made-up one, so the
  // result stays 1.
  ASSERT_EQ(f.Extract(), 1);
  ASSERT_EQ(f.user.writtenFiles.size(), 2u);
  for (const std::string& path : f.user.writtenFiles) {
    EXPECT_NE(path, "O:\\out\\InFile.dat");
    EXPECT_NE(path, "O:\\out\\STOLNAME.EXE");
  }
  EXPECT_EQ(f.files.Contents(f.user.writtenFiles[0].c_str()), "not the list");
}

TEST(ExtractAllTest, LinksFifosDirectoriesAndTheInputAtANameAreLeftAlone) {
  struct Case {
    const char* what;
    void (*plant)(TestFileSystem&, const char*);
    FileReason reason;
  };
  const Case cases[] = {
      {"link or FIFO", [](TestFileSystem& fs, const char* path) { fs.AddSpecial(path); }, FileReason::NotRegularFile},
      {"directory", [](TestFileSystem& fs, const char* path) { fs.AddDirectory(path); }, FileReason::NotRegularFile},
      {"the container", [](TestFileSystem& fs, const char* path) { fs.AddFile(path, "input"); fs.Protect(path); },
       FileReason::IsTheInput},
  };
  for (const Case& c : cases) {
    for (NameRoad road : {NameRoad::ShortNames, NameRoad::LongNames}) {
      for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
        Fixture f({File("a.txt", "alpha"), File("b.txt", "beta")}, flags);
        f.options.names = road;
        // The obstacle is planted before the run, at the first file's target. "b.txt" must still
        // come out, so an obstacle costs one file only.
        c.plant(f.files, "O:\\out\\a.txt");
        f.user.defaultAnswer = 1;  // even a "yes" never reaches them
        EXPECT_EQ(f.Extract(), 0) << c.what;
        EXPECT_TRUE(f.user.questions.empty()) << c.what;
        EXPECT_EQ(f.summary.files[0].status, FileStatus::PassedOver) << c.what;
        EXPECT_EQ(f.summary.files[0].reason, c.reason) << c.what;
        EXPECT_EQ(f.files.Contents("O:\\out\\b.txt"), "beta") << c.what;
        EXPECT_EQ(f.user.writtenFiles, std::vector<std::string>{"O:\\out\\b.txt"}) << c.what;
      }
    }
  }
}

TEST(ExtractAllTest, ShortNamesNeverMeetAnotherFileOfTheContainer) {
  // "abcdefghij.txt" would get "abcdefg0.txt", the second file's stored name; "readme.txt" and
  // "README.TXT" differ only in case (the first keeps its name); "x.txt" is stored twice.
  Fixture f({File("abcdefghij.txt", "first"), File("abcdefg0.txt", "second"), File("readme.txt", "lower"),
             File("README.TXT", "upper"), File("x.txt", "x one"), File("x.txt", "x two")});
  ASSERT_EQ(f.Extract(), 0);  // the second "x.txt" can only be written under a made-up name
  std::vector<std::string> names;
  NameSet seen;
  for (const ExtractedFile& file : f.summary.files) {
    names.push_back(file.name);
    // The test for a name must come before it is added, or each name would find itself.
    EXPECT_FALSE(seen.Contains(file.name)) << file.name;
    seen.Add(file.name);
  }
  // The first file gets the digit 1 because the name with 0 belongs to a file that comes later. So
  // all stored names have to be known before the first short name is chosen.
  EXPECT_EQ(names, (std::vector<std::string>{"abcdefg1.txt", "abcdefg0.txt", "readme.txt", "READM1.TXT", "x.txt",
                                             "file-06.txt"}));
  const char* contents[] = {"first", "second", "lower", "upper", "x one", "x two"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(f.files.Contents(("O:\\out\\" + names[i]).c_str()), contents[i]) << names[i];
  }
  EXPECT_EQ(f.summary.files[5].status, FileStatus::FallbackName);
  EXPECT_EQ(f.summary.files[5].reason, FileReason::NameTaken);
}

TEST(ExtractAllTest, TheLongNameRoadAsksAboutTheNameTheFileWillHave) {
  struct Case {
    int answer;
    std::string contents;
    FileStatus status;
  };
  for (Case c : {Case{1, "new report", FileStatus::Written}, Case{0, "my report", FileStatus::Declined}}) {
    Fixture f({File("Annual report 1998.doc", "new report"), File("b.txt", "beta")});
    f.options.names = NameRoad::LongNames;
    f.options.writeRenameList = false;
    f.files.AddFile("O:\\out\\Annual report 1998.doc", "my report");
    f.user.answers = {c.answer};
    EXPECT_EQ(f.Extract(), 1);
    // The question names the long name and not "Annualr0.doc", as the user's own file under the
    // long name is the one at risk.
    EXPECT_EQ(f.user.questions, std::vector<std::string>{"O:\\out\\Annual report 1998.doc"});
    EXPECT_EQ(f.files.Contents("O:\\out\\Annual report 1998.doc"), c.contents);
    EXPECT_EQ(f.summary.files[0].status, c.status);
    // No short-name copy, and no rename list when none is asked for.
    EXPECT_EQ(f.files.Files(), (std::vector<std::string>{"O:\\out\\Annual report 1998.doc", "O:\\out\\b.txt"}));
  }
}

TEST(ExtractAllTest, TheLongNameRoadRecordsWhereEachFileLies) {
  Fixture f({File("Annual report 1998.doc", "report"), File("a.txt", "alpha"), File("InFile.dat", "mine"),
             File("a.txt", "again")});
  f.options.names = NameRoad::LongNames;
  // "Annual report 1998.doc" has 22 bytes and is refused, while "Annualr0.doc" has exactly 12 and
  // still fits.
  f.files.LimitNameLength(12);  // "Annual report 1998.doc" is too long here
  EXPECT_EQ(f.Extract(), 0);
  struct Expected {
    std::string name;
    FileStatus status;
    FileReason reason;
  };
  const Expected expected[] = {{"Annualr0.doc", FileStatus::KeptShortName, FileReason::NameTooLong},
                               {"a.txt", FileStatus::Written, FileReason::None},
                               {"InFil1.dat", FileStatus::KeptShortName, FileReason::ReservedName},
                               {"file-04.txt", FileStatus::FallbackName, FileReason::NameTaken}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f.summary.files[i].name, expected[i].name) << i;
    EXPECT_EQ(f.summary.files[i].status, expected[i].status) << i;
    EXPECT_EQ(f.summary.files[i].reason, expected[i].reason) << i;
  }
  EXPECT_EQ(f.files.Contents("O:\\out\\file-04.txt"), "again");
  EXPECT_EQ(f.files.Contents("O:\\out\\InFil1.dat"), "mine");
  std::string list = ListBytes(4, {{"Annualr0.doc", "Annual report 1998.doc"}, {"a.txt", "a.txt"},
                                   {"InFil1.dat", "InFile.dat"}, {"file-04.txt", "a.txt"}});
  // The index is the state byte of the second entry. The count and the first entry take 2 + 1 + 12
  // + 1 + 22 + 1 = 39 bytes, and the second entry's names take 1 + 5 + 1 + 5 = 12, giving 51. Only
  // "a.txt" lies under its stored name, so only its state changes; the other three stay 0.
  list[2 + 1 + 12 + 1 + 22 + 1 + 1 + 5 + 1 + 5] = NAME_SAME;
  EXPECT_EQ(f.files.Contents("O:\\out\\InFile.dat"), list);

  // Without a list, "InFile.dat" is a name like any other.
  Fixture plain({File("InFile.dat", "mine")});
  plain.options.names = NameRoad::LongNames;
  plain.options.writeRenameList = false;
  EXPECT_EQ(plain.Extract(), 1);
  EXPECT_EQ(plain.files.Contents("O:\\out\\InFile.dat"), "mine");
}

TEST(ExtractAllTest, AnExistingRenameListIsAskedAboutAndTheOldTemporaryNameIsJustAName) {
  // A stored "ZEF18~40.TMP" is a file like any other, and the user's own files of that name and
  // of the list's name stay as they were when the answer is no.
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    Fixture f({File("ZEF18~40.TMP", "stored"), File("a.txt", "alpha")}, flags);
    f.files.AddFile("O:\\out\\InFile.dat", "my list");
    f.files.AddFile("O:\\work\\ZEF18~40.TMP", "mine in the current directory");
    // The one answer goes to the rename list, the only target in "O:\out" that exists already.
    // Declining the list leaves the result at 1 and is noted separately in the summary.
    f.user.answers = {0};
    EXPECT_EQ(f.Extract(), 1);
    EXPECT_EQ(f.user.questions, std::vector<std::string>{"O:\\out\\InFile.dat"});
    EXPECT_TRUE(f.summary.listDeclined);
    EXPECT_EQ(f.files.Contents("O:\\out\\InFile.dat"), "my list");
    EXPECT_EQ(f.files.Contents("O:\\out\\ZEF18~40.TMP"), "stored");
    EXPECT_EQ(f.files.Contents("O:\\work\\ZEF18~40.TMP"), "mine in the current directory");
  }
}

TEST(ExtractAllTest, ASizeLimitCostsOnlyTheFilesPastIt) {
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    Fixture f({File("small.txt", "fits"), File("large.bin", Noise(5000, 3)), File("after.txt", "fits too")}, flags);
    f.files.LimitFileSize(1000);
    EXPECT_EQ(f.Extract(), 0);
    EXPECT_EQ(f.summary.files[1].status, FileStatus::PassedOver);
    EXPECT_EQ(f.summary.files[1].reason, FileReason::SizeLimit);
    // The file past the limit must be absent altogether, not left behind cut to 1000 bytes.
    EXPECT_EQ(f.files.Exists("O:\\out\\large.bin"), 0);
    EXPECT_EQ(f.files.Contents("O:\\out\\after.txt"), "fits too");
  }
}
TEST(ExtractAllTest, NothingIsMadeAtANameBeforeTheFileIsWhole) {
  // The name is looked at, the data made without a name, and only then given it.
  for (NameRoad road : {NameRoad::ShortNames, NameRoad::LongNames}) {
    Fixture f({File("Annual report 1998.doc", "report")});
    f.options.names = road;
    // With the list switched off, the log holds the steps of this one file only. The data is not
    // compressed, so no scratch file appears either.
    f.options.writeRenameList = false;
    ASSERT_EQ(f.Extract(), 1);
    const std::string name = road == NameRoad::ShortNames ? "O:\\out\\Annualr0.doc" : "O:\\out\\Annual report 1998.doc";
    std::vector<std::string> steps;
    for (const std::string& entry : f.files.Log()) {
      // Writes, closes and inspections are left out because their number and place do not matter
      // here; what remains must be exactly one temporary file and one commit that gives it the
      // final name.
      if (entry.rfind("write ", 0) != 0 && entry.rfind("close ", 0) != 0 && entry.rfind("inspect ", 0) != 0) {
        steps.push_back(entry);
      }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"temporary O:\\out\\~t1", "commit O:\\out\\~t1 " + name}));
  }
}

TEST(ExtractAllTest, ANameTakenMeanwhileIsNeverReplacedUnasked) {
  // Another process puts a file at the name while the data is made: the commit fails on it, and
  // the name is settled again from what lies there now: asked about, or another short name.
  struct Case {
    NameRoad road;
    bool list;
    const char* stored;
    const char* appears;          // where the other file comes
    std::vector<int> answers;     // to the questions asked
    FileStatus status;
    const char* writtenAs;        // where the data lies afterwards ("" nowhere)
    std::vector<std::string> questions;
  };
  const Case cases[] = {
      {NameRoad::LongNames, false, "report.doc", "O:\\out\\report.doc", {0}, FileStatus::Declined, "",
       {"O:\\out\\report.doc"}},
      {NameRoad::LongNames, false, "report.doc", "O:\\out\\report.doc", {1}, FileStatus::Written,
       "O:\\out\\report.doc", {"O:\\out\\report.doc"}},
      {NameRoad::ShortNames, false, "Annual report 1998.doc", "O:\\out\\Annualr0.doc", {}, FileStatus::Written,
       "O:\\out\\Annualr1.doc", {}},
      {NameRoad::LongNames, true, "report.doc", "O:\\out\\InFile.dat", {0}, FileStatus::Written,
       "O:\\out\\report.doc", {"O:\\out\\InFile.dat"}},
  };
  for (const Case& c : cases) {
    Fixture f({File(c.stored, "ours")});
    f.options.names = c.road;
    f.options.writeRenameList = c.list;
    f.user.answers = c.answers;
    // The other file arrives after the first look at the name and before the commit, which is the
    // gap that the look alone cannot cover.
    f.files.AppearBeforeCommit(c.appears, "theirs");
    // The return value needs no check here, since ExtractUnlocked already compares it with the
    // summary.
    f.Extract();
    EXPECT_EQ(f.summary.files[0].status, c.status) << c.appears;
    EXPECT_EQ(f.user.questions, c.questions) << c.appears;
    if (c.writtenAs[0] != '\0') {
      EXPECT_EQ(f.files.Contents(c.writtenAs), "ours") << c.appears;
    }
    // The other file must be intact unless our data was meant to end up at its name, which happens
    // only in the case answered with 1. Making a std::string compares the text; two plain pointers
    // would compare addresses.
    if (std::string(c.writtenAs) != c.appears) {
      EXPECT_EQ(f.files.Contents(c.appears), "theirs") << c.appears;
    }
  }
}

}  // namespace
}  // namespace kovessa
