// The parallel roads of extraction against the plain one on the same containers: for every
// thread count the same files with the same bytes, the same questions and reports in the same
// order, and the same failure at the same place when the stream breaks off (a block missing, a
// block cut short) in the middle of a file, at a ring buffer's edge and far behind the first
// pieces read ahead, or where files decoded at once lie beyond the break. Nothing is left
// behind: no temporary file, no reservation, no open file.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "container/extract_all.h"
#include "container/key_check.h"
#include "container/verify_all.h"
#include "creator/container_writer.h"
#include "engine/background_output_writer.h"
#include "engine/file_jobs.h"
#include "engine/parallel_data_source.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"
#include "tests/cli/serialized_file_system.h"
#include "tests/cli/tool_run.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<std::uint8_t> Text(std::size_t size, unsigned seed) {
  static const char* words[] = {"vault ", "door ", "key ", "file\r\n", "the ", "open ", "steel ", "dial, "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += words[random() % 8];
  text.resize(size);
  return {text.begin(), text.end()};
}

struct Outcome {
  int result = -1;
  ExtractionSummary summary;
  std::vector<std::string> files;
  std::vector<std::string> contents;
  std::vector<std::string> events;  // questions and reports, in order
  int temporaries = 0;               // temporary files made
};

// What the target directory holds before, and how the questions are answered.
struct Setting {
  std::size_t fileSizeLimit = 0;
  std::vector<std::string> existing{};  // names of files in the target directory
  std::vector<int> answers{};
  std::size_t missingBlock = SIZE_MAX;  // a block left out, those after it kept
  bool shortNames = false;              // short names and the rename list, else the long names only
  bool answeredNo = false;              // every question is known to be answered no
  int entryLimit = 0;                   // files the file system can hold (inodes), 0: any
  int openLimit = 0;                    // temporaries open at once (descriptors), 0: any
  int commitOpenLimit = 0;              // temporaries alive beyond which naming a file finds no room
};

// The blocks but `missingBlock` in `source`, "BLOCK0" open in `context` and the key accepted.
void Unlock(MemoryBlockSource& source, ContainerContext& context, const ContainerRecipe& recipe,
            const std::vector<std::vector<std::uint8_t>>& blocks, std::size_t missingBlock) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i != missingBlock) source.SetBlock("BLOCK" + std::to_string(i), blocks[i]);
  }
  EXPECT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  char padded[KEY_BUFFER_SIZE] = {};
  std::strcpy(padded, recipe.key.c_str());
  PadKey(padded);
  EXPECT_EQ(CheckKey(reinterpret_cast<std::uint8_t*>(padded), context), KeyVerdict::Accepted);
}

Outcome Extract(const ContainerRecipe& recipe, const std::vector<std::vector<std::uint8_t>>& blocks, int threads,
                const Setting& setting = {}) {
  MemoryBlockSource source;
  ContainerContext context;
  Unlock(source, context, recipe, blocks, setting.missingBlock);
  TestFileSystem files;
  testing::SerializedFileSystem safeFiles(files);
  RecordingExtractionUser user;
  user.answers = setting.answers;
  files.AddDirectory("O:\\out");
  files.AddDirectory("O:\\work");
  for (const std::string& name : setting.existing) files.AddFile(("O:\\out\\" + name).c_str(), "old " + name);
  if (setting.fileSizeLimit != 0) files.LimitFileSize(setting.fileSizeLimit);
  files.LimitEntries(setting.entryLimit);
  files.LimitOpenTemporaries(setting.openLimit);
  files.LimitCommitsWhileOpen(setting.commitOpenLimit);
  EXPECT_EQ(files.SetCurrentDirectory("O:\\work"), 1);
  const std::unique_ptr<DataSourceMaker> maker = engine::MakeParallelDataSourceMaker(threads);
  EXPECT_EQ(maker == nullptr, threads == 1);
  Outcome outcome;
  ExtractionOptions how;
  how.names = setting.shortNames ? NameRoad::ShortNames : NameRoad::LongNames;
  how.writeRenameList = setting.shortNames;
  how.dataSourceMaker = maker.get();
  how.decodeFromStream = maker != nullptr;
  const std::unique_ptr<OutputWriterMaker> writers = engine::MakeBackgroundOutputWriterMaker(safeFiles, threads);
  how.outputWriterMaker = writers.get();
  const std::unique_ptr<FileJobsMaker> jobs = engine::MakeThreadFileJobsMaker(threads);
  how.fileJobsMaker = jobs.get();
  how.overwriteAnsweredNo = setting.answeredNo;
  outcome.result = ExtractAll(context, source, safeFiles, user, "O:\\out", &outcome.summary, how);
  CloseBlock(context);
  EXPECT_EQ(files.OpenFileCount(), 0);
  EXPECT_EQ(files.PendingTemporaries(), std::vector<std::string>{});
  EXPECT_EQ(source.acquireCount, source.releaseCount);
  outcome.files = files.Files();
  for (const std::string& path : outcome.files) outcome.contents.push_back(files.Contents(path.c_str()));
  outcome.events = user.events;
  for (const std::string& entry : files.Log()) outcome.temporaries += entry.rfind("temporary ", 0) == 0 ? 1 : 0;
  return outcome;
}

// What `kovessa test` finds, file by file: the reasons, and the stored bytes the progress saw.
std::vector<FileReason> Verify(const ContainerRecipe& recipe, const std::vector<std::vector<std::uint8_t>>& blocks,
                               int threads, std::size_t missingBlock, std::uint64_t& progressed) {
  MemoryBlockSource source;
  ContainerContext context;
  Unlock(source, context, recipe, blocks, missingBlock);
  const std::unique_ptr<DataSourceMaker> maker = engine::MakeParallelDataSourceMaker(threads);
  const std::unique_ptr<FileJobsMaker> jobs = engine::MakeThreadFileJobsMaker(threads);
  std::vector<CheckedFile> files;
  std::mutex mutex;
  progressed = 0;
  const auto progress = [&](std::uint64_t done, std::uint64_t) {
    std::lock_guard<std::mutex> lock(mutex);
    progressed = std::max(progressed, done);
  };
  EXPECT_EQ(VerifyAll(context, source, files, progress, maker.get(), jobs.get()), VerifyStatus::Ok);
  CloseBlock(context);
  EXPECT_EQ(source.acquireCount, source.releaseCount);
  std::vector<FileReason> reasons;
  for (const CheckedFile& file : files) reasons.push_back(file.reason);
  return reasons;
}

void ExpectSame(const Outcome& plain, const Outcome& parallel, const std::string& what) {
  EXPECT_EQ(parallel.result, plain.result) << what;
  EXPECT_EQ(parallel.summary.failure, plain.summary.failure) << what;
  EXPECT_EQ(parallel.summary.failedName, plain.summary.failedName) << what;
  EXPECT_EQ(parallel.summary.written, plain.summary.written) << what;
  EXPECT_EQ(parallel.files, plain.files) << what;
  EXPECT_TRUE(parallel.contents == plain.contents) << what;
  EXPECT_EQ(parallel.events, plain.events) << what;
  ASSERT_EQ(parallel.summary.files.size(), plain.summary.files.size()) << what;
  for (std::size_t i = 0; i < plain.summary.files.size(); ++i) {
    EXPECT_EQ(parallel.summary.files[i].status, plain.summary.files[i].status) << what << ", file " << i;
    EXPECT_EQ(parallel.summary.files[i].reason, plain.summary.files[i].reason) << what << ", file " << i;
  }
}

TEST(ParallelExtractionTest, SameFilesAndFailuresForEveryThreadCount) {
  // Sizes that are not multiples of 8 or of the ring's pieces, an empty file, several files in
  // one piece, and files many pieces long: once with one file holding most of the data (one
  // stream deciphered ahead), once with the data spread over the files (a job per file).
  ContainerRecipe mostInOne;
  mostInOne.key = "Key";
  mostInOne.files = {
      {"small.txt", Text(1000, 1)},  {"empty.txt", {}},
      {"odd.bin", Noise(4093, 2)},   {"large.bin", Noise(3 * 1024 * 1024 + 5, 3)},
      {"text.txt", Text(900000, 4)}, {"tail.bin", Noise(77, 5)},
  };
  ContainerRecipe spread = mostInOne;
  spread.files[3].data.resize(1024 * 1024 + 5);
  spread.files.push_back({"more.txt", Text(800000, 6)});
  spread.files.push_back({"last.txt", Text(5000, 7)});
  for (ContainerRecipe recipe : {mostInOne, spread}) {
    for (std::uint16_t flags : {std::uint16_t{0}, COMPRESSED_FLAG}) {
      recipe.flags = flags;
      const auto intact = CutIntoBlocks(WriteContainerStream(recipe));
      ASSERT_GT(intact.size(), 20u);
      struct Damage {
        const char* what;
        std::size_t block;  // the block to drop (and everything after it), to cut short or to leave out
        enum { Drop, Cut, LeaveOut } how;
      };
      const Damage damages[] = {
          {"intact", intact.size(), Damage::Drop},
          {"block 1 missing", 1, Damage::Drop},
          {"block 5 cut short", 5, Damage::Cut},
          {"block 5 alone missing", 5, Damage::LeaveOut},
          {"a late block missing", intact.size() - 3, Damage::Drop},
          {"the last block cut short", intact.size() - 1, Damage::Cut},
      };
      for (const Damage& damage : damages) {
        auto blocks = intact;
        Setting setting;
        if (damage.block < blocks.size()) {
          if (damage.how == Damage::Cut) blocks[damage.block].resize(333);
          if (damage.how == Damage::Drop) blocks.resize(damage.block);
          if (damage.how == Damage::LeaveOut) setting.missingBlock = damage.block;
        }
        std::uint64_t plainProgress = 0;
        const auto verdicts = Verify(recipe, blocks, 1, setting.missingBlock, plainProgress);
        for (int threads : {2, 7}) {
          std::uint64_t progress = 0;
          EXPECT_EQ(Verify(recipe, blocks, threads, setting.missingBlock, progress), verdicts)
              << damage.what << ", test -j " << threads;
          if (damage.block == intact.size()) {
            EXPECT_EQ(progress, plainProgress) << "test -j " << threads;
          }
        }
        for (bool shortNames : {false, true}) {
          setting.shortNames = shortNames;
          const std::string what = std::string(damage.what) + (flags != 0 ? ", compressed" : "") +
                                   (recipe.files.size() > 6 ? ", spread" : ", most in one") +
                                   (shortNames ? ", short names" : "");
          const Outcome plain = Extract(recipe, blocks, 1, setting);
          EXPECT_EQ(plain.result, damage.block == intact.size() ? 1 : 0) << what;
          for (int threads : {2, 7}) {
            ExpectSame(plain, Extract(recipe, blocks, threads, setting), what + ", -j " + std::to_string(threads));
          }
        }
      }
    }
  }
}

TEST(ParallelExtractionTest, ManyCompressedFilesDecodeAlikeAndFailAlike) {
  // Many files decoded straight from the stream and written on another thread: several within
  // one ring piece, some larger than the writer's runs; among them a stream with no end item, a
  // stream whose end item comes before its stored bytes end, and an empty stored stream.
  ContainerRecipe recipe;
  recipe.key = "Key";
  recipe.flags = COMPRESSED_FLAG;
  for (int i = 0; i < 40; ++i) {
    const std::size_t size = i % 5 == 0 ? 700000 + static_cast<std::size_t>(i) * 13 : 3000 + static_cast<std::size_t>(i) * 101;
    recipe.files.push_back({"text" + std::to_string(i) + ".txt", Text(size, 100 + static_cast<unsigned>(i))});
  }
  // A literal 'A' and nothing more; a literal, the end item, then bytes nobody reads; nothing.
  recipe.files[7] = {"no-end.txt", {0xA0, 0x80}, true};
  recipe.files[12] = {"early-end.txt", {0xA0, 0x80, 0x00, 0x00, 0x55, 0x55, 0x55}, true};
  recipe.files[21] = {"empty.txt", {}, true};
  const auto intact = CutIntoBlocks(WriteContainerStream(recipe));
  struct Case {
    const char* what;
    std::size_t cutAt;  // blocks kept (all when past the end)
    Setting setting;
  };
  // The file the stream breaks off in when cut in the middle: the next one is not asked about.
  std::size_t broken = 0;
  const Outcome cut = Extract(recipe, {intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(intact.size() / 2)}, 1);
  while (broken + 1 < cut.summary.files.size() && cut.summary.files[broken].reason != FileReason::StreamEnded) ++broken;
  ASSERT_EQ(cut.summary.files[broken].status, FileStatus::Damaged);
  ASSERT_EQ(cut.summary.files[broken].reason, FileReason::StreamEnded);
  ASSERT_GT(broken, 3u);
  ASSERT_LT(broken + 1, recipe.files.size());
  // Files that exist already are asked about in stored order, each after every earlier file is
  // reported, the one the stream breaks off in too; none is asked about after the break.
  const Case cases[] = {
      {"intact", intact.size(), {}},
      {"cut in the middle", intact.size() / 2, {}},
      {"files over a size limit", intact.size(), {.fileSizeLimit = 600000}},
      // Files made at once that find no room (no inode, no descriptor) are made again alone.
      {"no inodes left after 17 files", intact.size(), {.entryLimit = 17}},
      {"room for one open file", intact.size(), {.openLimit = 1}},
      {"no room to name a file while others are made", intact.size(), {.commitOpenLimit = 1}},
      {"existing files asked about", intact.size(),
       {.existing = {"text3.txt", "text11.txt", "text30.txt", "text31.txt"}, .answers = {1, 0, 1, 0}}},
      {"existing files kept, as known before", intact.size(),
       {.existing = {"text3.txt", "text11.txt", "text30.txt"}, .answers = {0, 0, 0}, .answeredNo = true}},
      {"existing files after the break", intact.size() / 2,
       {.existing = {"text3.txt", recipe.files[broken].name, recipe.files[broken + 1].name}, .answers = {1, 0, 1}}},
  };
  for (const Case& c : cases) {
    auto blocks = intact;
    if (c.cutAt < blocks.size()) blocks.resize(c.cutAt);
    const Outcome plain = Extract(recipe, blocks, 1, c.setting);
    EXPECT_EQ(plain.result, 0) << c.what;  // the damaged files fail on every road
    EXPECT_EQ(plain.summary.files[7].reason, FileReason::DamagedData) << c.what;
    EXPECT_EQ(plain.summary.files[12].status, FileStatus::Written) << c.what;
    if (c.setting.fileSizeLimit != 0) {
      EXPECT_EQ(plain.summary.files[0].reason, FileReason::SizeLimit) << c.what;
    }
    if (!c.setting.answers.empty()) {
      EXPECT_EQ(plain.events[3], "ask O:\\out\\text3.txt") << c.what;
    }
    for (int threads : {2, 7}) {
      const Outcome parallel = Extract(recipe, blocks, threads, c.setting);
      ExpectSame(plain, parallel, std::string(c.what) + ", -j " + std::to_string(threads));
      // A file known to be kept is not made first.
      if (c.setting.answeredNo) {
        EXPECT_EQ(parallel.temporaries, plain.temporaries) << c.what;
      }
    }
  }
}

// An LZSS stream that decodes to `copies` * 17 + 1 bytes: a literal, then copies of 17 bytes.
std::vector<std::uint8_t> RepeatingStream(std::size_t copies, std::uint8_t literal) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t pending = 0;
  int bits = 0;
  auto put = [&](std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      pending = (pending << 1) | ((value >> i) & 1);
      if (++bits == 8) {
        bytes.push_back(static_cast<std::uint8_t>(pending));
        pending = 0;
        bits = 0;
      }
    }
  };
  put(1, 1);
  put(literal, 8);
  for (std::size_t i = 0; i < copies; ++i) {
    put(0, 1);
    put(1, 12);
    put(15, 4);
  }
  put(0, 13);
  if (bits > 0) put(0, 8 - bits);
  return bytes;
}

TEST(ParallelExtractionTest, ASignalLeavesOnlyWholeFiles) {
  // Files decoded at once when the signal comes: the ones put in place are whole, nothing else
  // (no temporary file, no empty file under a real name) is left.
  namespace fs = std::filesystem;
  const fs::path root = testing::MakeUniqueTempFolder("kovessa-parallel");
  ContainerRecipe recipe;
  recipe.key = "Key";
  recipe.flags = COMPRESSED_FLAG;
  const std::size_t copies = (6 << 20) / 17;
  for (int i = 0; i < 24; ++i) {
    recipe.files.push_back({"f" + std::to_string(i) + ".txt", RepeatingStream(copies, static_cast<std::uint8_t>('a' + i)), true});
  }
  const std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  std::ofstream(root / "c.kvs", std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                        static_cast<std::streamsize>(stream.size()));
  for (int signal : {SIGINT, SIGTERM}) {
    const fs::path out = root / ("out" + std::to_string(signal));
    fs::create_directories(out);
    const auto midway = [&](pid_t tool) {
      std::error_code error;
      const bool placed = fs::file_size(out / "f0.txt", error) == copies * 17 + 1;
      return placed && testing::WritesUnnamedFileIn(tool, out);
    };
    bool seen = false;
    const int status = testing::SignalKovessaWhen({"extract", (root / "c.kvs").string(), "-o", out.string(), "-k", "Key", "-j", "4"},
                                                  "/dev/null", midway, signal, seen);
    EXPECT_TRUE(seen) << signal;
    EXPECT_EQ(status, 128 + signal);
    int whole = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("f", 0) != 0) {
        ADD_FAILURE() << "left behind: " << name;
        continue;
      }
      const int index = std::stoi(name.substr(1));
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes, std::string(copies * 17 + 1, static_cast<char>('a' + index))) << name;
      ++whole;
    }
    EXPECT_GT(whole, 0) << signal;
    EXPECT_LT(whole, 24) << signal;
  }
  fs::remove_all(root);
}

TEST(ParallelExtractionTest, AFullDiskFailsTheFilesItFailsOneAfterTheOther) {
  // On a small tmpfs the first file fits and the second does not, files written at once would
  // share the space: a file that finds the disk full is written again alone, so the same files
  // fail as when they come one after the other, with the same messages.
  namespace fs = std::filesystem;
  const fs::path root = testing::MakeUniqueTempFolder("kovessa-parallel");
  const fs::path mount = root / "small";
  fs::create_directories(mount);
  if (std::system(("mount -t tmpfs -o size=2m tmpfs " + testing::ShellQuoted(mount) + " 2>/dev/null").c_str()) != 0) {
    fs::remove_all(root);
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  ContainerRecipe recipe;
  recipe.key = "Key";
  recipe.flags = COMPRESSED_FLAG;
  const std::size_t sizes[] = {1200 << 10, 1200 << 10, 200 << 10, 200 << 10};
  for (std::size_t i = 0; i < 4; ++i) {
    recipe.files.push_back({std::string(1, static_cast<char>('a' + i)) + ".txt",
                            RepeatingStream(sizes[i] / 17, static_cast<std::uint8_t>('a' + i)), true});
  }
  const std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  std::ofstream(root / "c.kvs", std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                        static_cast<std::streamsize>(stream.size()));
  auto run = [&](int threads) {
    const fs::path out = mount / "out";
    const testing::ToolRun result = testing::RunKovessa(
        root, "extract " + testing::ShellQuoted(root / "c.kvs") + " -o " + testing::ShellQuoted(out) + " -k Key -j " +
                  std::to_string(threads));
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(out)) {
      files.push_back(entry.path().filename().string() + " " + std::to_string(fs::file_size(entry.path())));
    }
    std::sort(files.begin(), files.end());
    fs::remove_all(out);
    return std::make_tuple(result.status, result.err, files);
  };
  const auto one = run(1);
  EXPECT_EQ(std::get<0>(one), 3);
  EXPECT_NE(std::get<1>(one).find("\"b.txt\": not written: the disk is full"), std::string::npos) << std::get<1>(one);
  EXPECT_EQ(std::get<2>(one), (std::vector<std::string>{"a.txt 1228795", "c.txt 204800", "d.txt 204800"}));
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(run(4), one) << "attempt " << attempt;
  std::system(("umount " + testing::ShellQuoted(mount)).c_str());
  fs::remove_all(root);
}

}  // namespace
}  // namespace kovessa
