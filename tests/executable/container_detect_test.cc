// Detection by content and the executable block source over real files: each format is picked
// and hands out its blocks; what is none of them, or has no "BLOCK0", is refused clearly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "executable_builder.h"
#include "executable/container_detect.h"
#include "executable/executable_block_source.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

using testing::BuildNe;
using testing::BuiltPe;
using testing::BuildPe;
using testing::Named;
using testing::Numbered;
using testing::PaddedToUnits;
using testing::PatternBytes;
using testing::PutU32;
using testing::TestResource;

// Gives each test a temporary folder of its own, so tests can reuse file names. The leading colons
// are needed because plain "testing" inside this namespace means kovessa::testing, not the one of
// GoogleTest.
class ContainerDetectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kovessa::testing::MakeUniqueTempFolder("kovessa-detect");
  }
  // Runs after the locals of the test body are destroyed, so sources opened on these files are
  // gone before the folder is removed.
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The name may contain folders, as in "blocks/BLOCK0", which are made on the way. An existing
  // file is replaced, and the stream is closed on return, so a caller can open the path at once
  // and find all bytes there.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  std::filesystem::path root_;
};

// Blocks as the executables carry them: three blocks, a decoy type and a numeric id.
std::vector<TestResource> ContainerResources() {
  // The order matters: tests take entry i as the expected bytes of BLOCK i for the first three.
  // BLOCK3 exists under another type alone, which creates the gap that ends the count before
  // BLOCK4.
  return {
      {Named("ZEFAFILE"), Named("BLOCK0"), 1033, PatternBytes(BLOCK_SPAN, 1)},
      {Named("ZEFAFILE"), Named("BLOCK1"), 1033, PatternBytes(BLOCK_SPAN, 2)},
      {Named("ZEFAFILE"), Named("BLOCK2"), 1033, PatternBytes(100, 3)},
      {Named("ZEFAFILE"), Named("BLOCK4"), 1033, PatternBytes(7, 4)},  // after a gap: not counted
      {Named("OTHER"), Named("BLOCK3"), 1033, PatternBytes(9, 5)},
      {Numbered(10), Numbered(1), 1033, PatternBytes(11, 6)},
  };
}

// Copies the bytes so they can be compared with a vector. The view must not have been released
// yet, as its data is read here.
std::vector<std::uint8_t> Held(const BlockView& view) { return std::vector<std::uint8_t>(view.data, view.data + view.size); }

TEST_F(ContainerDetectTest, EachExecutableKindHandsOutItsBlocks) {
  const std::vector<TestResource> resources = ContainerResources();
  struct Case {
    std::string path;
    ContainerFormat format;
    std::uint16_t padShift;  // NE stores sizes in alignment units; 0: exact sizes
  };
  // With a shift of 4 the NE file counts sizes in units of 16 bytes, so the 100 bytes of BLOCK2
  // come back as 7 units, 112 bytes. The PE files keep the exact 100.
  const Case cases[] = {
      {Write("pe32.exe", BuildPe(resources, false).bytes), ContainerFormat::Pe32Executable, 0},
      {Write("pe64.exe", BuildPe(resources, true).bytes), ContainerFormat::Pe32PlusExecutable, 0},
      {Write("ne.exe", BuildNe(resources, 4).bytes), ContainerFormat::NeExecutable, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DetectedContainer container = DetectContainer(c.path);
    ASSERT_EQ(container.error, DetectError::None) << container.message;
    EXPECT_EQ(container.format, c.format);
    EXPECT_EQ(CountBlocks(container), 3u);
    BlockSource& source = *container.source;
    // All three views are acquired before the first is released, so a source that reused one
    // buffer for each block would fail the comparison further down.
    std::vector<BlockView> views;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string name = "BLOCK" + std::to_string(i);
      views.push_back(source.Acquire(name.c_str(), BLOCK_TYPE));
      ASSERT_NE(views.back().handle, 0u);
      EXPECT_EQ(Held(views.back()), c.padShift ? PaddedToUnits(resources[i].bytes, c.padShift) : resources[i].bytes);
    }
    EXPECT_EQ(source.Acquire("BLOCK3", BLOCK_TYPE).handle, 0u);  // only of the other type
    EXPECT_NE(source.Acquire("BLOCK3", "OTHER").handle, 0u);
    // Numeric ids are asked for as "#" and the decimal number, with the name first and the type
    // second: this is the resource built as type 10, id 1.
    EXPECT_NE(source.Acquire("#1", "#10").handle, 0u);
    // Held views stay valid while others are released.
    source.Release(views[1]);
    EXPECT_EQ(Held(views[0]).size(), c.padShift ? PaddedToUnits(resources[0].bytes, c.padShift).size()
                                                : resources[0].bytes.size());
    source.Release(views[0]);
    source.Release(views[2]);
  }
  EXPECT_STREQ(ContainerFormatName(ContainerFormat::Pe32Executable), "PE32 executable");
  EXPECT_STREQ(ContainerFormatName(ContainerFormat::Pe32PlusExecutable), "PE32+ executable");
  EXPECT_STREQ(ContainerFormatName(ContainerFormat::NeExecutable), "NE executable");
}

TEST_F(ContainerDetectTest, FoldersAndOtherFilesAreBlockFoldersAndRawStreams) {
  Write("blocks/BLOCK0", PatternBytes(10, 1));
  Write("blocks/BLOCK1", PatternBytes(10, 2));
  // BLOCK2 is left out on purpose: counting stops at the first missing number, so the folder has
  // two blocks although it holds three files.
  Write("blocks/BLOCK3", PatternBytes(10, 3));
  DetectedContainer folder = DetectContainer((root_ / "blocks").string());
  ASSERT_EQ(folder.error, DetectError::None) << folder.message;
  EXPECT_EQ(folder.format, ContainerFormat::BlockFolder);
  EXPECT_STREQ(ContainerFormatName(folder.format), "folder of block files");
  EXPECT_EQ(CountBlocks(folder), 2u);

  // The letters MZ mark an executable only at the very start of a file. Here they come later, so
  // the text must still be taken as a raw stream.
  const std::string text = "plain text, and MZ only later\n";
  DetectedContainer stream = DetectContainer(Write("notes.txt", std::vector<std::uint8_t>(text.begin(), text.end())));
  ASSERT_EQ(stream.error, DetectError::None) << stream.message;
  EXPECT_EQ(stream.format, ContainerFormat::RawStream);
  EXPECT_STREQ(ContainerFormatName(stream.format), "raw stream");
  EXPECT_EQ(CountBlocks(stream), 1u);
  const BlockView view = stream.source->Acquire("BLOCK0", BLOCK_TYPE);
  ASSERT_NE(view.handle, 0u);
  EXPECT_EQ(view.size, text.size());
  stream.source->Release(view);

  // A raw stream is divided by size alone. An empty file still counts as one block, a whole number
  // of spans adds no empty block, and one byte over a span adds a second.
  for (const auto& [size, blocks] : std::vector<std::pair<std::size_t, std::uint32_t>>{
           {0, 1}, {BLOCK_SPAN, 1}, {BLOCK_SPAN + 1, 2}, {3 * BLOCK_SPAN, 3}}) {
    DetectedContainer sized = DetectContainer(Write("stream" + std::to_string(size), PatternBytes(size, 7)));
    ASSERT_EQ(sized.error, DetectError::None);
    EXPECT_EQ(CountBlocks(sized), blocks) << size;
  }
}

TEST_F(ContainerDetectTest, RefusesWhatHoldsNoContainerWithAClearMessage) {
  std::vector<std::uint8_t> badOffset = BuildPe(ContainerResources(), false).bytes;
  // The field at 0x3C of a DOS header gives the offset of the newer header. This value points far
  // past the end of the file, so no signature can be read there.
  PutU32(badOffset, 0x3C, 0x7FFFFFF0u);
  std::vector<std::uint8_t> leImage = BuildPe(ContainerResources(), false).bytes;
  // The built image has its PE signature at 0x80. Writing LE over it leaves a well-formed DOS
  // header that leads to an executable kind the detection does not take.
  leImage[0x80] = 'L';
  leImage[0x81] = 'E';
  // Five bytes begin like an executable but end long before the header offset at 0x3C.
  std::vector<std::uint8_t> dosOnly = {'M', 'Z', 0x90, 0x00, 0x03};
  std::vector<std::uint8_t> damagedPe = BuildPe(ContainerResources(), true).bytes;
  // Keeps the 4-byte PE signature and 6 of the 20 bytes of the file header after it. The file is
  // thus still recognised as PE and reported as damaged, not as unknown.
  damagedPe.resize(0x80 + 10);
  // The name BLOCK0 is present but under another type, so a lookup that ignored the type would
  // wrongly accept these files.
  const std::vector<TestResource> noBlocks = {{Named("OTHER"), Named("BLOCK0"), 1033, PatternBytes(9, 5)}};
  std::filesystem::create_directories(root_ / "empty");

  struct Case {
    std::string path;
    DetectError error;
    const char* says;  // a part of the message
  };
  const Case cases[] = {
      {Write("bad-offset.exe", badOffset), DetectError::UnknownExecutable, "neither a PE nor an NE"},
      {Write("le.exe", leImage), DetectError::UnknownExecutable, "neither a PE nor an NE"},
      {Write("dos.exe", dosOnly), DetectError::UnknownExecutable, "neither a PE nor an NE"},
      {Write("cut.exe", damagedPe), DetectError::DamagedExecutable, "damaged"},
      {Write("no-blocks-pe.exe", BuildPe(noBlocks, false).bytes), DetectError::NoFirstBlock,
       "PE32 executable has no resource \"ZEFAFILE\"/\"BLOCK0\""},
      {Write("no-blocks-ne.exe", BuildNe(noBlocks, 4).bytes), DetectError::NoFirstBlock,
       "NE executable has no resource"},
      {(root_ / "empty").string(), DetectError::NoFirstBlock, "no block file \"BLOCK0\""},
      {(root_ / "missing").string(), DetectError::Unreadable, "no such file"},
  };
  for (const Case& c : cases) {
    DetectedContainer container = DetectContainer(c.path);
    EXPECT_EQ(container.error, c.error) << c.path;
    // A refused container carries no source, so callers must look at the error before using it.
    // CountBlocks has to cope with that and give 0.
    EXPECT_EQ(container.source, nullptr) << c.path;
    EXPECT_NE(container.message.find(c.path), std::string::npos) << container.message;
    EXPECT_NE(container.message.find(c.says), std::string::npos) << container.message;
    EXPECT_EQ(CountBlocks(container), 0u);
  }
}

TEST_F(ContainerDetectTest, ADamagedDirectoryIsNamedInTheRefusal) {
  testing::BuiltPe built = BuildPe(ContainerResources(), false);
  // A resource data entry holds the address in its first 4 bytes and the size in the next 4. The
  // new size runs far past the end of the file, while the headers stay intact, so the error is
  // NoFirstBlock and not DamagedExecutable; the message tells the cause.
  PutU32(built.bytes, built.dataEntries[0] + 4, 0xFFFFFF00u);  // BLOCK0's size
  DetectedContainer container = DetectContainer(Write("damaged.exe", built.bytes));
  EXPECT_EQ(container.error, DetectError::NoFirstBlock);
  EXPECT_NE(container.message.find("resource table is damaged"), std::string::npos) << container.message;
}

TEST_F(ContainerDetectTest, ExecutableSourceListsAndFindsRegardlessOfCase) {
  const std::vector<TestResource> resources = ContainerResources();
  const testing::BuiltPe built = BuildPe(resources, false);
  const std::string path = Write("live.exe", built.bytes);
  std::unique_ptr<ExecutableBlockSource> source;
  // The source takes over the reader and is handed back through the second argument, which may be
  // used only when the status is Ok.
  ASSERT_EQ(ExecutableBlockSource::Open(std::make_unique<FileByteReader>(path), source), ExecutableOpenStatus::Ok);
  EXPECT_EQ(source->format(), ExecutableFormat::Pe32);
  EXPECT_EQ(source->resourceStatus(), ResourceStatus::Ok);
  EXPECT_TRUE(source->Contains("block2", "zefafile"));
  // The image does have a BLOCK3, but under the type OTHER, so name and type must match together.
  EXPECT_FALSE(source->Contains("BLOCK3", BLOCK_TYPE));
  const BlockView block2 = source->Acquire("BLOCK2", BLOCK_TYPE);
  ASSERT_NE(block2.handle, 0u);
  EXPECT_EQ(Held(block2), resources[2].bytes);
  source->Release(block2);
}

// Reads four bytes, lowest first, whatever the byte order of the host. Each byte is widened to
// unsigned before the shift, as a byte of 0x80 or more shifted by 24 would not fit a signed int.
// The caller must make sure that at + 3 lies inside the vector.
std::uint32_t GetU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

TEST_F(ContainerDetectTest, BlocksAreReadToTheSpanAndRefusedWhenTheirBytesOverlap) {
  // BLOCK3's resource is longer than a span: only its first BLOCK_SPAN bytes are ever read.
  const std::vector<TestResource> resources = {
      {Named("ZEFAFILE"), Named("BLOCK0"), 0, PatternBytes(100, 1)},
      {Named("ZEFAFILE"), Named("BLOCK1"), 0, PatternBytes(100, 2)},
      {Named("ZEFAFILE"), Named("BLOCK2"), 0, PatternBytes(100, 3)},
      {Named("ZEFAFILE"), Named("BLOCK3"), 0, PatternBytes(BLOCK_SPAN + 5000, 4)},
  };
  const BuiltPe intact = BuildPe(resources, false);
  // Addresses come from the unchanged image, so the cases can place one block relative to another
  // without knowing how the builder lays out its data.
  auto rvaOf = [&](std::size_t i) { return GetU32(intact.bytes, intact.dataEntries[i]); };
  struct Case {
    const char* what;
    std::size_t moved;     // the block whose data entry is changed
    std::uint32_t rva;     // its new address
    std::uint32_t size;    // and size
    std::vector<bool> refused;  // per block
  };
  // An overlap refuses both blocks involved, not just the moved one. BLOCK0 fills bytes 0 to 99,
  // so 10 bytes from offset 50 collide with it, while an empty block covers nothing and collides
  // with none. For the long BLOCK3 only the part that is read counts: a block starting at offset
  // BLOCK_SPAN is clear of it, one starting a byte earlier shares its last byte.
  const Case cases[] = {
      {"intact", 0, rvaOf(0), 100, {false, false, false, false}},
      {"the same bytes as another block", 2, rvaOf(1), 100, {false, true, true, false}},
      {"beginning inside another block", 2, rvaOf(0) + 50, 10, {true, false, true, false}},
      {"empty, at another block's bytes", 1, rvaOf(0), 0, {false, false, false, false}},
      {"inside a resource, past its span", 2, static_cast<std::uint32_t>(rvaOf(3) + BLOCK_SPAN), 100, {false, false, false, false}},
      {"inside a resource, within its span", 2, static_cast<std::uint32_t>(rvaOf(3) + BLOCK_SPAN - 1), 100, {false, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so the change made for one case does not carry over into
    // the next.
    BuiltPe built = intact;
    PutU32(built.bytes, built.dataEntries[c.moved], c.rva);
    PutU32(built.bytes, built.dataEntries[c.moved] + 4, c.size);
    std::unique_ptr<ExecutableBlockSource> source;
    ASSERT_EQ(ExecutableBlockSource::Open(std::make_unique<FileByteReader>(Write("overlap.exe", built.bytes)), source),
              ExecutableOpenStatus::Ok);
    for (std::size_t i = 0; i < resources.size(); ++i) {
      const std::string name = "BLOCK" + std::to_string(i);
      // A refused block is still listed. The refusal shows in SharesData and in the zero handle
      // from Acquire, so finding a name does not mean that its bytes can be had.
      EXPECT_TRUE(source->Contains(name.c_str(), BLOCK_TYPE)) << name;
      EXPECT_EQ(source->SharesData(name.c_str()), c.refused[i]) << name;
      const BlockView view = source->Acquire(name.c_str(), BLOCK_TYPE);
      EXPECT_EQ(view.handle == 0, c.refused[i]) << name;
      // A zero handle stands for no view, so there is nothing to measure or to release.
      if (view.handle == 0) continue;
      EXPECT_LE(view.size, BLOCK_SPAN) << name;
      if (i == 3) {
        // The resource is 5000 bytes longer than a span, so this shows that the view is cut to the
        // span, not merely kept within it.
        EXPECT_EQ(view.size, BLOCK_SPAN);
      }
      source->Release(view);
    }
  }
}

}  // namespace
}  // namespace kovessa
