// Containers packed with an integrity record: `test` and `extract` (into a folder and to standard
// output) against one changed byte in each place the record covers (a file's data, the header,
// the record itself) and against a cut or unknown record, on one thread and several; `info`
// shows the record. No changed file ever replaces what lay at its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "container/container_header.h"
#include "container/integrity_record.h"
#include "container/stored_file_job.h"
#include "executable/executable_block_source.h"
#include "executable/pe_resources.h"
#include "executable/pe_walker.h"
#include "tests/cli/test_files.h"
#include "tests/cli/tool_run.h"
#include "tests/executable/executable_builder.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ShellQuoted;
using testing::ToolRun;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where the parts of a packed container lie in its file, found by the executable readers.
struct Layout {
  std::vector<ResourceLocation> blocks;
  ResourceLocation record;
  std::uint64_t titleByte = 0;             // file offset of the title's first byte
  std::vector<std::uint64_t> fileMiddles;  // file offset of a byte in the middle of each file's data
};

Layout Locate(const fs::path& path) {
  Layout layout;
  FileByteReader reader(path.string());
  PeImage image;
  EXPECT_EQ(ReadPeImage(reader, image), PeHeaderStatus::Ok);
  for (int n = 0;; ++n) {
    ResourceLocation block;
    if (FindPeResource(reader, image, BLOCK_TYPE, ("BLOCK" + std::to_string(n)).c_str(), block) != ResourceStatus::Ok) break;
    layout.blocks.push_back(block);
  }
  EXPECT_EQ(FindPeResource(reader, image, INTEGRITY_RECORD_TYPE, INTEGRITY_RECORD_NAME, layout.record), ResourceStatus::Ok);

  std::unique_ptr<ExecutableBlockSource> source;
  EXPECT_EQ(ExecutableBlockSource::Open(std::make_unique<FileByteReader>(path.string()), source), ExecutableOpenStatus::Ok);
  ContainerContext context;
  EXPECT_EQ(OpenBlock(context, *source, "BLOCK0", BLOCK_TYPE), 1);
  auto header = std::make_unique<ContainerHeader>();
  EXPECT_EQ(ReadContainerHeader(context, context.nameKey, *header), HeaderStatus::Ok);
  const std::uint8_t* b0 = context.blockData;
  const std::size_t description = 1 + b0[0] + 2;
  layout.titleByte = layout.blocks[0].offset + description + 1 + b0[description] + 1;
  const std::uint64_t dataStart = static_cast<std::uint64_t>(header->data.position - b0);
  const std::vector<std::uint64_t> offsets = StoredOffsets(*header);
  for (int i = 0; i < header->fileCount; ++i) {
    const std::uint64_t at = dataStart + offsets[static_cast<std::size_t>(i)] + StoredLength(header->files[i]) / 2;
    layout.fileMiddles.push_back(layout.blocks[at / BLOCK_SPAN].offset + at % BLOCK_SPAN);
  }
  CloseBlock(context);
  return layout;
}

void FlipByte(const fs::path& path, std::uint64_t offset) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  const int byte = file.get();
  file.seekp(static_cast<std::streamoff>(offset));
  file.put(static_cast<char>(byte ^ 0x20));
}

// The container as a folder of block files, with its record (possibly changed) as "INTEGRITY".
void WriteFolder(const fs::path& exe, const Layout& layout, const fs::path& folder, std::size_t recordSize) {
  const Bytes image = ReadAll(exe);
  fs::create_directories(folder);
  auto piece = [&](const ResourceLocation& at, std::uint64_t size) {
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at.offset),
                 image.begin() + static_cast<std::ptrdiff_t>(at.offset + size));
  };
  for (std::size_t n = 0; n < layout.blocks.size(); ++n) {
    testing::WriteAll(folder / ("BLOCK" + std::to_string(n)), piece(layout.blocks[n], layout.blocks[n].size));
  }
  testing::WriteAll(folder / INTEGRITY_RECORD_TYPE, piece(layout.record, recordSize));
}

const char* const KEY = "correct horse";

class IntegrityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kovessa::testing::MakeUniqueTempFolder("kovessa-integrity");
    const std::vector<testing::TestResource> resources = {
        {testing::Named("ZEFAFILE"), testing::Named("BLOCK0"), 0x411, testing::Bytes("stand-in")},
        {testing::Numbered(6), testing::Numbered(1), 0x411, testing::Bytes("a string table")},
    };
    testing::WriteAll(root_ / "stub.exe", testing::BuildPe(resources, false).bytes);
    fs::create_directories(root_ / "in");
    // The large file spans three pieces of the record, so its pieces are checked on several threads.
    files_ = {{"a.txt", testing::Bytes("alpha, the first file")},
              {"large.bin", testing::Noise((5u << 19) + 77, 3)},
              {"c.txt", testing::Bytes(std::string(5000, 'c'))}};
    for (const auto& [name, bytes] : files_) testing::WriteAll(root_ / "in" / name, bytes);
  }
  void TearDown() override { fs::remove_all(root_); }

  ToolRun Kovessa(const std::string& arguments) { return testing::RunKovessa(root_, arguments); }

  fs::path Pack(const std::string& name, bool compress) {
    std::string inputs;
    for (const auto& file : files_) inputs += " " + ShellQuoted(root_ / "in" / file.first);
    const fs::path out = root_ / name;
    const ToolRun run = Kovessa("pack -q --stub " + ShellQuoted(root_ / "stub.exe") + " -k '" + KEY + "' " +
                                (compress ? "" : "--no-compress ") + "-o " + ShellQuoted(out) + inputs);
    EXPECT_EQ(run.status, 0) << run.err;
    return out;
  }

  fs::path root_;
  std::vector<std::pair<std::string, Bytes>> files_;
};

enum class Damage { None, FileData0, FileData1, FileData2, Header, RecordTag, RecordCut, RecordVersion };

struct Case {
  const char* what;
  Damage damage;
  bool folder;  // read as a folder of block files rather than the executable
  int status;
  std::vector<std::string> verdicts;  // test's word per file
  const char* complaint;              // on standard error, or ""
  std::vector<bool> written;          // by extract, per file
};

TEST_F(IntegrityTest, EveryChangeIsToldAndNoChangedFileReplacesAnother) {
  const std::vector<std::string> allAuthentic = {"authentic", "authentic", "authentic"};
  const std::vector<std::string> allGood = {"good", "good", "good"};
  const std::vector<bool> all = {true, true, true};
  const char* damaged = "the integrity record is damaged";
  const std::vector<Case> cases = {
      {"intact", Damage::None, false, 0, allAuthentic, "", all},
      {"intact, as block files", Damage::None, true, 0, allAuthentic, "", all},
      {"first file's data", Damage::FileData0, false, 3, {"changed", "authentic", "authentic"}, "", {false, true, true}},
      {"large file's data", Damage::FileData1, false, 3, {"authentic", "changed", "authentic"}, "", {true, false, true}},
      {"last file's data", Damage::FileData2, false, 3, {"authentic", "authentic", "changed"}, "", {true, true, false}},
      {"title in the header", Damage::Header, false, 3, {"unverified", "unverified", "unverified"},
       "the container header changed", {false, false, false}},
      {"a tag of the record", Damage::RecordTag, false, 3, allGood, damaged, all},
      {"record cut short", Damage::RecordCut, true, 3, allGood, damaged, all},
      {"record of another version", Damage::RecordVersion, false, 3, allGood, "of a version this kovessa does not know", all},
  };
  for (bool compress : {false, true}) {
    const fs::path packed = Pack(compress ? "packed-lzss.exe" : "packed.exe", compress);
    const Layout layout = Locate(packed);
    ASSERT_EQ(layout.fileMiddles.size(), files_.size());
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (compress ? ", compressed" : "");
      const fs::path exe = root_ / "damaged.exe";
      fs::copy_file(packed, exe, fs::copy_options::overwrite_existing);
      std::size_t recordSize = layout.record.size;
      switch (c.damage) {
        case Damage::None: break;
        case Damage::FileData0: FlipByte(exe, layout.fileMiddles[0]); break;
        case Damage::FileData1: FlipByte(exe, layout.fileMiddles[1]); break;
        case Damage::FileData2: FlipByte(exe, layout.fileMiddles[2]); break;
        case Damage::Header: FlipByte(exe, layout.titleByte); break;
        case Damage::RecordTag: FlipByte(exe, layout.record.offset + layout.record.size - 40); break;
        case Damage::RecordCut: recordSize -= 5; break;
        case Damage::RecordVersion: FlipByte(exe, layout.record.offset + 5); break;
      }
      fs::path container = exe;
      if (c.folder) {
        container = root_ / "blocks";
        fs::remove_all(container);
        WriteFolder(exe, layout, container, recordSize);
      }
      for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(what + ", -j " + jobs);
        const std::string common = ShellQuoted(container) + " -k '" + KEY + "' -j " + jobs;
        const ToolRun test = Kovessa("test " + common);
        EXPECT_EQ(test.status, c.status) << test.out << test.err;
        std::istringstream lines(test.out);
        std::string line;
        for (std::size_t i = 0; i < files_.size(); ++i) {
          ASSERT_TRUE(std::getline(lines, line)) << test.out;
          EXPECT_EQ(line.substr(0, c.verdicts[i].size() + 1), c.verdicts[i] + " ") << line;
          EXPECT_NE(line.find("\t" + files_[i].first), std::string::npos) << line;
        }
        EXPECT_NE(test.err.find(c.complaint), std::string::npos) << test.err;
        if (c.status == 0) {
          ASSERT_TRUE(std::getline(lines, line));
          EXPECT_EQ(line, "3 of 3 files authentic (decoded without error, and checked against the container's integrity record)");
        }

        // Every name is taken by an older file, and the extraction may replace it: only a file
        // that passes the check does.
        const fs::path out = root_ / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        for (const auto& file : files_) testing::WriteAll(out / file.first, testing::Bytes("older"));
        const ToolRun extract = Kovessa("extract " + common + " --overwrite yes -o " + ShellQuoted(out));
        EXPECT_EQ(extract.status, c.status) << extract.err;
        for (std::size_t i = 0; i < files_.size(); ++i) {
          const Bytes now = ReadAll(out / files_[i].first);
          EXPECT_TRUE(now == (c.written[i] ? files_[i].second : testing::Bytes("older"))) << files_[i].first;
          if (!c.written[i]) {
            EXPECT_NE(extract.err.find("\"" + files_[i].first + "\": not written"), std::string::npos) << extract.err;
          }
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);

        // To standard output: the first file's bytes only when it passes the check.
        const ToolRun piped = Kovessa("extract -p " + common + " " + files_[0].first);
        const bool recordTrouble = c.damage == Damage::Header || c.damage == Damage::RecordTag ||
                                   c.damage == Damage::RecordCut || c.damage == Damage::RecordVersion;
        EXPECT_EQ(piped.status, !c.written[0] || recordTrouble ? 3 : 0) << piped.err;
        const Bytes expected = c.written[0] ? files_[0].second : Bytes{};
        EXPECT_TRUE(Bytes(piped.out.begin(), piped.out.end()) == expected) << piped.err;
      }
    }
  }
}

TEST_F(IntegrityTest, NoVerifyWritesChangedFilesAndInfoShowsTheRecord) {
  const fs::path packed = Pack("packed.exe", false);
  const Layout layout = Locate(packed);
  FlipByte(packed, layout.fileMiddles[0]);
  const ToolRun extract =
      Kovessa("extract " + ShellQuoted(packed) + " -k '" + std::string(KEY) + "' --no-verify -o " + ShellQuoted(root_ / "x"));
  EXPECT_EQ(extract.status, 0) << extract.err;
  const Bytes changed = ReadAll(root_ / "x" / "a.txt");
  ASSERT_EQ(changed.size(), files_[0].second.size());
  EXPECT_FALSE(changed == files_[0].second);

  const ToolRun info = Kovessa("info " + ShellQuoted(packed));
  EXPECT_NE(info.out.find("\nintegrity:  present"), std::string::npos) << info.out;
  const ToolRun json = Kovessa("info --json " + ShellQuoted(packed));
  EXPECT_NE(json.out.find("\"integrity\":\"present\""), std::string::npos) << json.out;
  FlipByte(packed, layout.record.offset);  // the magic
  EXPECT_NE(Kovessa("info --json " + ShellQuoted(packed)).out.find("\"integrity\":\"damaged\""), std::string::npos);
}

}  // namespace
}  // namespace kovessa
