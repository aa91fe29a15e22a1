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
#include "platform/recording_user.h"
#include "platform/test_file_system.h"

namespace kovessa {
namespace {

std::string Text(std::size_t size, unsigned seed) {
  static const char* words[] = {"vault ", "door ", "key ", "file\r\n", "the ", "open ", "steel ", "dial, "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += words[random() % 8];
  text.resize(size);
  return text;
}

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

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

  explicit Fixture(std::vector<ContainerFile> stored, std::uint16_t flags = 0) {
    recipe.flags = flags;
    recipe.key = "Key";
    recipe.files = std::move(stored);
    files.AddDirectory("O:\\out");
    files.AddDirectory("O:\\work");
    EXPECT_EQ(files.SetCurrentDirectory("O:\\work"), 1);
  }

  int Extract(const char* directory = "O:\\out") {
    blocks = MakeContainerBlocks(recipe);
    return ExtractUnlocked(directory);
  }

  int ExtractUnlocked(const char* directory = "O:\\out") {
    EXPECT_EQ(OpenBlock(context, blocks, "BLOCK0", BLOCK_TYPE), 1);
    char padded[KEY_BUFFER_SIZE] = {};
    std::strcpy(padded, recipe.key.c_str());
    PadKey(padded);
    EXPECT_EQ(CheckKey(reinterpret_cast<std::uint8_t*>(padded), context), KeyVerdict::Accepted);
    const int result = ExtractAll(context, blocks, files, user, directory, &summary);
    CloseBlock(context);
    EXPECT_EQ(files.OpenFileCount(), 0);
    EXPECT_EQ(blocks.acquireCount, blocks.releaseCount);
    return result;
  }
};

// The rename list's bytes for entries (short, long), all in state 0.
std::string ListBytes(std::uint16_t count, const std::vector<std::pair<std::string, std::string>>& entries) {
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
  const char* shortNames[] = {"empty.txt", "chunk.bin", "chunk1.bin", "Annualr0.doc",
                              "\x93\xFA\x96\x7B\x8C\xEA.txt", "big.dat", "text.txt"};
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
    // The temporary file lay in the current directory and is gone.
    EXPECT_EQ(f.files.Exists("O:\\work\\ZEF18~40.TMP"), 0);
    if (flags != 0) {
      bool used = false;
      for (const std::string& entry : f.files.Log()) used |= entry == "open CreateWrite O:\\work\\ZEF18~40.TMP";
      EXPECT_TRUE(used);
    }
  }
}

TEST(ExtractAllTest, TrailingSeparatorGivesTheSameTargets) {
  for (const char* directory : {"O:\\out", "O:\\out\\"}) {
    Fixture f({File("a.txt", "alpha")});
    ASSERT_EQ(f.Extract(directory), 1);
    EXPECT_EQ(f.user.writtenFiles, std::vector<std::string>{"O:\\out\\a.txt"}) << directory;
    EXPECT_EQ(f.files.Contents("O:\\out\\a.txt"), "alpha");
  }
}

TEST(ExtractAllTest, StoredNamesCannotLeaveTheTargetDirectory) {
  Fixture f({File("..\\..\\x.txt", "one"), File("C:y.txt", "two"), File("/etc/z.txt", "three"),
             File("\x95\x5C\x83\x5C.txt", "four")});
  ASSERT_EQ(f.Extract(), 1);
  EXPECT_EQ(f.files.Contents("O:\\out\\x.txt"), "one");
  EXPECT_EQ(f.files.Contents("O:\\out\\y.txt"), "two");
  EXPECT_EQ(f.files.Contents("O:\\out\\z.txt"), "three");
  EXPECT_EQ(f.files.Contents("O:\\out\\\x95\x5C\x83\x5C.txt"), "four");
  for (const std::string& path : f.files.Files()) {
    EXPECT_EQ(path.rfind("O:\\out\\", 0), 0u) << path;
  }
}

TEST(ExtractAllTest, DeclinedFileStaysAsItWasAndLaterFilesKeepTheirData) {
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    Fixture f({File("first.txt", Text(700, 1)), File("keep.txt", Text(900, 2)), File("last.txt", Text(400, 3))},
              flags);
    f.files.AddFile("O:\\out\\keep.txt", "mine, not the container's");
    f.user.answers = {0};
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
  EXPECT_EQ(f.user.events, (std::vector<std::string>{"ask O:\\out\\a.txt", "written O:\\out\\a.txt"}));
}

TEST(ExtractAllTest, DiskFullMidFileStopsWithoutReportingIt) {
  const std::vector<ContainerFile> stored = {File("small.txt", "fits"), File("large.bin", Noise(300000, 9)),
                                             File("after.txt", "never")};
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    // A first run counts the writes made before "large.bin" comes up; the disk is then full
    // from the next write on.
    Fixture probe(stored, flags);
    ASSERT_EQ(probe.Extract(), 1);
    int writesBefore = 0;
    for (const std::string& entry : probe.files.Log()) {
      if (entry.find("large.bin") != std::string::npos) break;
      if (entry.rfind("write ", 0) == 0) ++writesBefore;
    }
    Fixture f(stored, flags);
    f.files.FailWrite(writesBefore + 1, true);
    EXPECT_EQ(f.Extract(), 0) << "flags " << flags;
    EXPECT_EQ(f.user.writtenFiles, std::vector<std::string>{"O:\\out\\small.txt"});
    EXPECT_EQ(f.summary.failure, ExtractFailure::WriteFailed);
    EXPECT_EQ(f.files.Exists("O:\\out\\after.txt"), 0);
    EXPECT_EQ(f.files.Exists("O:\\work\\ZEF18~40.TMP"), 0);
  }
}

TEST(ExtractAllTest, ReadOnlyDirectoryFailsEveryFileButReadsThemAll) {
  Fixture f({File("a.txt", "a"), File("b.txt", "b")});
  f.files.MakeReadOnly("O:\\out");
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_TRUE(f.user.writtenFiles.empty());
  EXPECT_EQ(f.summary.failure, ExtractFailure::OutputRefused);
  EXPECT_EQ(f.summary.passedOver, 2);
}

TEST(ExtractAllTest, OneRefusedOutputDoesNotHideTheOthers) {
  Fixture f({File("a.txt", Text(1000, 1)), File("b.txt", Text(1000, 2)), File("c.txt", Text(1000, 3))});
  f.files.RefuseCreate("O:\\out\\b.txt");
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_EQ(f.user.writtenFiles, (std::vector<std::string>{"O:\\out\\a.txt", "O:\\out\\c.txt"}));
  EXPECT_EQ(f.files.Contents("O:\\out\\c.txt"), Text(1000, 3));
  EXPECT_EQ(f.summary.failure, ExtractFailure::OutputRefused);
}

TEST(ExtractAllTest, TemporaryFileThatCannotBeCreatedPassesTheFileOver) {
  Fixture f({File("a.txt", Text(1000, 1)), File("b.txt", Text(1000, 2))}, 0x8000);
  f.files.RefuseCreatesIn("O:\\work");
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_TRUE(f.user.writtenFiles.empty());
  EXPECT_EQ(f.files.Exists("O:\\out\\a.txt"), 0);
}

TEST(ExtractAllTest, CompressedFileThatEndsEarlyIsNotReported) {
  // "A0 80" is a literal 0x41 and then nothing: the end item never comes.
  ContainerFile truncated{"cut.txt", {0xA0, 0x80}, true};
  ContainerFile fine{"fine.txt", {0xA0, 0x80, 0x00}, true};
  Fixture f({truncated, fine}, 0x8000);
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_EQ(f.user.writtenFiles, std::vector<std::string>{"O:\\out\\fine.txt"});
  EXPECT_EQ(f.files.Contents("O:\\out\\fine.txt"), "A");
  EXPECT_EQ(f.summary.failure, ExtractFailure::DamagedFile);
  EXPECT_EQ(f.files.Exists("O:\\work\\ZEF18~40.TMP"), 0);
}

TEST(ExtractAllTest, UnwritableNamesArePassedOverWithTheirDataReadThrough) {
  Fixture f({File("dir\\", "x"), File("a.txt", "alpha"), File("..", "y"), File("b.txt", "beta"), File(".", "z")});
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_EQ(f.summary.failure, ExtractFailure::NamePassedOver);
  EXPECT_EQ(f.summary.passedOver, 3);
  EXPECT_EQ(f.files.Contents("O:\\out\\a.txt"), "alpha");
  EXPECT_EQ(f.files.Contents("O:\\out\\b.txt"), "beta");
  // The list counts exactly the entries it holds.
  EXPECT_EQ(f.files.Contents("O:\\out\\InFile.dat"), ListBytes(2, {{"a.txt", "a.txt"}, {"b.txt", "b.txt"}}));
}

TEST(ExtractAllTest, BrokenTwoByteNamesArePassedOver) {
  // "\xE5 \xEC/": the "/" hides behind a lead byte until the blank is dropped for the short name.
  Fixture f({File("\xE5 \xEC/", "hidden"), File("a.txt", "alpha")});
  EXPECT_EQ(f.Extract(), 0);
  EXPECT_EQ(f.summary.failure, ExtractFailure::NamePassedOver);
  EXPECT_EQ(f.files.Contents("O:\\out\\a.txt"), "alpha");
  EXPECT_EQ(f.files.Files(), (std::vector<std::string>{"O:\\out\\InFile.dat", "O:\\out\\a.txt"}));
  EXPECT_EQ(f.files.Contents("O:\\out\\InFile.dat"), ListBytes(1, {{"a.txt", "a.txt"}}));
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
  const std::size_t at = 1 + f.recipe.banner.size() + 2 + 1 + f.recipe.description.size() + 1 + f.recipe.title.size() + 2;
  stream[at] = 253;
  f.blocks.SetBlock("BLOCK0", stream);
  ContainerContext context;
  ASSERT_EQ(OpenBlock(context, f.blocks, "BLOCK0", BLOCK_TYPE), 1);
  EXPECT_EQ(ExtractAll(context, f.blocks, f.files, f.user, "O:\\out", &f.summary), 0);
  EXPECT_EQ(f.summary.failure, ExtractFailure::DamagedHeader);
  EXPECT_EQ(f.files.Files(), std::vector<std::string>{"O:\\out\\InFile.dat"});
  CloseBlock(context);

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
    Fixture f({File("a.txt", "alpha"), File("big.bin", Noise(BLOCK_SPAN + 500, 1)), File("z.txt", "zeta")});
    auto blocks = CutIntoBlocks(WriteContainerStream(f.recipe));
    ASSERT_EQ(blocks.size(), 2u);
    if (c.dropLastBlock) {
      blocks.pop_back();
    } else {
      blocks.back().resize(100);
    }
    f.blocks = MemoryBlockSource();
    f.blocks.SetBlocks(blocks);
    EXPECT_EQ(f.ExtractUnlocked(), 0);
    EXPECT_EQ(f.summary.failure, c.failure);
    EXPECT_EQ(f.user.writtenFiles, std::vector<std::string>{"O:\\out\\a.txt"});
  }
}

TEST(ExtractAllTest, ExistingRenameFilesAreNeverClobbered) {
  Fixture f({File("InFile.dat", "not the list"), File("STOLNAME.EXE", "not the program")});
  ASSERT_EQ(f.Extract(), 1);
  ASSERT_EQ(f.user.writtenFiles.size(), 2u);
  for (const std::string& path : f.user.writtenFiles) {
    EXPECT_NE(path, "O:\\out\\InFile.dat");
    EXPECT_NE(path, "O:\\out\\STOLNAME.EXE");
  }
  EXPECT_EQ(f.files.Contents(f.user.writtenFiles[0].c_str()), "not the list");
}

}  // namespace
}  // namespace kovessa
