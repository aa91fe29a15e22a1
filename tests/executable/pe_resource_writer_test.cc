// The resource rewriter: the new blocks are found where a reader looks for them, every other
// resource survives byte for byte, the directory is in compiler order, the headers and the
// checksum are consistent, and stubs it cannot rebuild are refused. On images of the test
// builder (resource section last: rebuilt in place; with an overlay: a new section is appended)
// and, when the cross toolchain is installed, on a real MinGW executable (.reloc and debug
// sections after .rsrc), cross-checked with wrestool and objdump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "executable_builder.h"
#include "executable/pe_resource_writer.h"
#include "executable/pe_resources.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

using testing::BuildPe;
using testing::Named;
using testing::Numbered;
using testing::PatternBytes;
using testing::TestResource;

using Bytes = std::vector<std::uint8_t>;

// Takes the characters as they are, with no terminating zero, so Text("DATABLOCK") is 9 bytes.
Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// Reads a little-endian value byte by byte, so `at` needs no alignment. It does not check bounds:
// at + 3 must lie inside `b`. Each byte is widened before the shift, because a byte of 0x80 or
// more shifted by 24 would not fit a signed int.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The checksum as the loader's helper computes it: fold after every word.
std::uint32_t ReferenceChecksum(const Bytes& image) {
  // The dword at 0x3C gives the position of the PE signature. 4 signature bytes and 20 file header
  // bytes lead to the optional header, and the checksum field lies 64 bytes into it for both PE32
  // and PE32+.
  const std::size_t field = Get32(image, 0x3C) + 24 + 64;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < image.size(); i += 2) {
    // The stored checksum must not count towards itself. The loop steps by two, so this drops
    // exactly the two words of the field as long as the field starts at an even position.
    if (i >= field && i < field + 4) continue;
    std::uint32_t word = image[i];
    // In a file of odd length the last byte counts as a word whose high byte is zero.
    if (i + 1 < image.size()) word |= static_cast<std::uint32_t>(image[i + 1]) << 8;
    sum += word;
    // The carry goes back into the low 16 bits. A sum of 0x1FFFF becomes 0xFFFF + 1 = 0x10000, so
    // one fold can still leave bit 16 set; the next round or the last fold below takes care of it.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // Turns a remaining 0x10000 into 1, so that the sum fits 16 bits before the length is added.
  sum = (sum & 0xFFFF) + (sum >> 16);
  // The file length is added without folding, so the result may well need more than 16 bits.
  return sum + static_cast<std::uint32_t>(image.size());
}

// What one run of the rewriter gave. The status starts as Damaged so that a result nobody filled
// in cannot pass for a success; `bytes` stays empty when the stub was refused.
struct Rewritten {
  StubStatus status = StubStatus::Damaged;
  std::string message;
  bool inPlace = false;
  Bytes bytes;
};

// Rewrites `stub` with `blocks`, handing the block bytes over in pieces of `piece` bytes.
Rewritten Rewrite(const Bytes& stub, const std::vector<Bytes>& blocks, std::size_t piece = 4096) {
  Rewritten result;
  MemoryByteReader reader(stub.data(), stub.size());
  PeResourceRewriter rewriter;
  result.status = rewriter.Open(reader, result.message);
  // A refused stub ends here with the status and message from Open; Begin, Write and Finish run
  // only after an Ok.
  if (result.status != StubStatus::Ok) return result;
  result.inPlace = rewriter.RebuildsInPlace();
  // The rewriter gets the block sizes up front and the contents as one stream without separators,
  // so the sizes alone tell where one block ends and the next begins.
  std::vector<std::uint32_t> sizes;
  Bytes stream;
  for (const Bytes& block : blocks) {
    sizes.push_back(static_cast<std::uint32_t>(block.size()));
    stream.insert(stream.end(), block.begin(), block.end());
  }
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  // These checks are EXPECT because the fatal ASSERT macros can only be used in functions
  // returning void. A failed step is reported and the run goes on.
  EXPECT_TRUE(rewriter.Begin(out, sizes, result.message)) << result.message;
  // `piece` must not be zero, or the loop would never advance. The last piece is cut to what is
  // left. When the blocks are empty altogether, Write is never called and Finish must still
  // succeed.
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    EXPECT_TRUE(rewriter.Write(stream.data() + at, std::min(piece, stream.size() - at)));
  }
  EXPECT_TRUE(rewriter.Finish(result.message)) << result.message;
  const std::string text = out.str();
  result.bytes.assign(text.begin(), text.end());
  return result;
}

// Keeps the parsed headers next to the entries found through them, since the checks below need
// both.
struct Listed {
  PeImage image;
  std::vector<ResourceEntry> entries;
};

// Parses the bytes afresh with the project's own reader, so the output is judged by what is in the
// file and not by what the rewriter remembers. A parse failure is recorded as a test failure, and
// whatever was read so far is still returned.
Listed List(const Bytes& bytes) {
  Listed listed;
  MemoryByteReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(ReadPeImage(reader, listed.image), PeHeaderStatus::Ok);
  EXPECT_EQ(ListPeResources(reader, listed.image, listed.entries), ResourceStatus::Ok);
  return listed;
}

// The location is a position in the file, not an address in the loaded image, so it indexes `file`
// directly. The span has to lie inside the file; it is not checked here.
Bytes BytesOf(const Bytes& file, const ResourceEntry& entry) {
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(entry.location.offset),
               file.begin() + static_cast<std::ptrdiff_t>(entry.location.offset + entry.location.size));
}

using Key = std::tuple<std::string, std::string, std::uint16_t>;
// Type and name do not identify a resource alone: the sample stub holds 6/1 in both 0x411 and
// 0x409. The language is therefore part of the key.
Key KeyOf(const ResourceEntry& entry) { return {ResourceIdKey(entry.type), ResourceIdKey(entry.name), entry.language}; }

// Collects contents without their positions, so comparing two of these maps ignores that resources
// moved within the file but notices a lost, added, relabelled or altered one. The blocks are left
// out because they are meant to change.
std::map<Key, Bytes> OtherResources(const Bytes& file) {
  std::map<Key, Bytes> other;
  for (const ResourceEntry& entry : List(file).entries) {
    if (!ResourceIdMatches(entry.type, "ZEFAFILE")) other[KeyOf(entry)] = BytesOf(file, entry);
  }
  return other;
}

// Compiler order of two ids in one directory.
bool InOrder(const ResourceId& a, const ResourceId& b) {
  // When one id is a string and the other a number, the string comes first.
  if (a.numeric != b.numeric) return !a.numeric;
  // Numbers compare by value: 6 goes before 10, while a comparison as text would turn them round.
  if (a.numeric) return a.number < b.number;
  return ResourceIdKey(a) < ResourceIdKey(b);
}

// Everything a reader of the output relies on.
void ExpectGoodImage(const Bytes& stub, const Rewritten& out, const std::vector<Bytes>& blocks,
                     std::uint16_t blockLanguage) {
  // Fatal, because a refused stub leaves no bytes for the checks below to parse.
  ASSERT_EQ(out.status, StubStatus::Ok) << out.message;
  const Listed listed = List(out.bytes);
  EXPECT_EQ(OtherResources(out.bytes), OtherResources(stub));

  // The pointers refer into listed.entries, which stays alive and unchanged until the function
  // ends.
  std::map<std::string, const ResourceEntry*> found;
  for (const ResourceEntry& entry : listed.entries) {
    if (ResourceIdMatches(entry.type, "ZEFAFILE")) found[ResourceIdKey(entry.name)] = &entry;
  }
  // Catches old blocks left behind. The sample stub has three, so writing a single new one must
  // leave one entry here and not three.
  ASSERT_EQ(found.size(), blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The map is keyed by ResourceIdKey, so the name looked for has to go through ResourceQueryKey
    // to get the same form.
    const auto it = found.find(ResourceQueryKey(("BLOCK" + std::to_string(i)).c_str()));
    ASSERT_NE(it, found.end()) << i;
    EXPECT_EQ(BytesOf(out.bytes, *it->second), blocks[i]) << i;
    EXPECT_EQ(it->second->language, blockLanguage);
    // Each block starts at a multiple of 8 in the file.
    EXPECT_EQ(it->second->location.offset % 8, 0u);
  }
  // Directory order: types, and the names within one type, as compilers sort them.
  for (std::size_t i = 1; i < listed.entries.size(); ++i) {
    // The entries come in the order the directory lists them, so comparing neighbours is enough to
    // check the order of the whole list.
    const ResourceEntry& a = listed.entries[i - 1];
    const ResourceEntry& b = listed.entries[i];
    if (ResourceIdKey(a.type) != ResourceIdKey(b.type)) {
      EXPECT_TRUE(InOrder(a.type, b.type)) << ResourceIdText(a.type) << " before " << ResourceIdText(b.type);
    } else if (ResourceIdKey(a.name) != ResourceIdKey(b.name)) {
      EXPECT_TRUE(InOrder(a.name, b.name)) << ResourceIdText(a.name) << " before " << ResourceIdText(b.name);
    } else {
      // With the same type and name the languages must rise strictly, which also rules out the
      // same resource being listed twice: 0x409 has to come before 0x411.
      EXPECT_LT(a.language, b.language);
    }
  }

  // Headers: the resource section is the last one, in the image and in the file; the image size
  // covers it; the checksum is right.
  const PeImage& image = listed.image;
  // Start of the optional header. The fields read from it below, at 32, 36, 56 and 64, have the
  // same positions in PE32 and PE32+, so one set of offsets serves both kinds.
  const std::size_t optional = Get32(out.bytes, 0x3C) + 24;
  const std::uint32_t sectionAlignment = Get32(out.bytes, optional + 32);
  const std::uint32_t fileAlignment = Get32(out.bytes, optional + 36);
  const PeSection& last = image.sections.back();
  // The resource data directory has to describe exactly the last section, in address and in size.
  // The size is the unpadded one; the padding up to the file alignment shows only in rawSize.
  EXPECT_EQ(last.virtualAddress, image.resourceRva);
  EXPECT_EQ(last.virtualSize, image.resourceSize);
  EXPECT_EQ(last.rawSize % fileAlignment, 0u);
  // Not an equality, because an overlay may follow the last section.
  EXPECT_LE(last.rawOffset + last.rawSize, out.bytes.size());
  for (const PeSection& section : image.sections) EXPECT_LE(section.rawOffset + section.rawSize, last.rawOffset + last.rawSize);
  for (const PeSection& section : image.sections) EXPECT_LE(section.virtualAddress, last.virtualAddress);
  // The image size is the end of the last section rounded up to the section alignment. With an end
  // of 0x4234 and an alignment of 0x1000 that is 0x5233 / 0x1000 * 0x1000 = 0x5000.
  EXPECT_EQ(Get32(out.bytes, optional + 56),
            (last.virtualAddress + last.virtualSize + sectionAlignment - 1) / sectionAlignment * sectionAlignment);
  // Checked twice on purpose: here against the separate computation in this test, and below
  // against the library's own reader, so an error shared by the library's writer and reader would
  // still show.
  EXPECT_EQ(Get32(out.bytes, optional + 64), ReferenceChecksum(out.bytes));
  MemoryByteReader reader(out.bytes.data(), out.bytes.size());
  std::uint32_t stored = 0;
  std::uint32_t computed = 0;
  ASSERT_TRUE(ReadPeChecksum(reader, stored, computed));
  EXPECT_EQ(stored, computed);
}

// A stub with the awkward cases together: three old blocks to be replaced, one type and name in
// two languages, odd sizes that need padding, an empty resource, and mixed-case names. The list is
// deliberately not in directory order, with type 6 before type 3.
std::vector<TestResource> StubResources() {
  return {
      {Named("ZEFAFILE"), Named("BLOCK0"), 0x411, PatternBytes(768, 1)},
      {Named("ZEFAFILE"), Named("BLOCK1"), 0x411, Text("DATABLOCK")},
      {Named("ZEFAFILE"), Named("BLOCK2"), 0x411, Text("DATABLOCK")},
      {Numbered(6), Numbered(1), 0x411, PatternBytes(82, 2)},
      {Numbered(6), Numbered(1), 0x409, PatternBytes(40, 3)},
      {Named("EXEFILE"), Named("RENAME"), 0x411, PatternBytes(5001, 4)},
      {Numbered(3), Numbered(1), 0, PatternBytes(7, 5)},
      {Named("zeta"), Numbered(2), 0, PatternBytes(3, 6)},
      {Named("Alpha"), Named("b"), 0, {}},
  };
}

// Gives count - 1 blocks of 65280 bytes and a last one of lastSize, so even a count of 0 yields
// one block. Each full block has its own pattern seed, so that blocks written in the wrong order
// do not compare equal.
std::vector<Bytes> Blocks(std::size_t count, std::size_t lastSize) {
  std::vector<Bytes> blocks;
  for (std::size_t i = 0; i + 1 < count; ++i) blocks.push_back(PatternBytes(65280, static_cast<std::uint8_t>(10 + i)));
  blocks.push_back(PatternBytes(lastSize, 99));
  return blocks;
}

// The builder's image with a ".reloc" section behind the resource section, as MinGW lays it out
// (the headers grown by 0x200 bytes, to leave room for two more section headers).
Bytes WithSectionBehindResources(const testing::BuiltPe& built) {
  Bytes bytes = built.bytes;
  // Everything from 0x200 on moves back by 0x200. The section headers lie before that point and
  // keep their positions, but offsets in `built` that point into section contents, such as
  // dataEntries, no longer fit the returned bytes.
  bytes.insert(bytes.begin() + 0x200, 0x200, 0);
  testing::PutU32(bytes, built.optionalHeader + 60, 0x400);
  // The raw data pointers, 20 bytes into each section header, of the resource section and the one
  // before it must follow the move.
  for (std::size_t header : {built.resourceSectionHeader - 40, built.resourceSectionHeader}) {
    testing::PutU32(bytes, header + 20, Get32(bytes, header + 20) + 0x200);
  }
  const std::size_t coff = Get32(bytes, 0x3C) + 4;
  const std::size_t header = built.resourceSectionHeader + 40;
  // The first page boundary after the resource section. The dword 8 bytes into its header is the
  // virtual size; adding 0xFFF before the division rounds up.
  const std::uint32_t rva = (built.resourceRva + Get32(bytes, built.resourceSectionHeader + 8) + 0xFFF) / 0x1000 * 0x1000;
  const std::string name = ".reloc";
  std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
  testing::PutU32(bytes, header + 8, 0x20);
  testing::PutU32(bytes, header + 12, rva);
  testing::PutU32(bytes, header + 16, 0x200);
  // Takes the file's present end as the section's raw position, so the contents must be appended
  // after this line and nothing may be added in between.
  testing::PutU32(bytes, header + 20, static_cast<std::uint32_t>(bytes.size()));
  testing::PutU32(bytes, header + 36, 0x42000040u);
  testing::PutU16(bytes, coff + 2, 3);
  // The new section's 0x20 bytes fill one page of the image, so the image ends at rva + 0x1000.
  testing::PutU32(bytes, built.optionalHeader + 56, rva + 0x1000);
  const Bytes relocations = PatternBytes(0x200, 42);
  bytes.insert(bytes.end(), relocations.begin(), relocations.end());
  return bytes;
}

TEST(PeResourceWriterTest, RebuildsTheLastSectionInPlaceAndKeepsEveryOtherResource) {
  struct Case {
    bool pe32Plus;
    std::size_t blockCount;
    std::size_t lastSize;
  };
  // An empty block, a short one, many full ones, and the 64-bit layout. Twelve blocks reach
  // BLOCK10 and BLOCK11, which sort between BLOCK1 and BLOCK2, so directory order and block number
  // differ.
  const Case cases[] = {{false, 1, 0}, {false, 1, 193}, {false, 12, 65280}, {true, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pe32Plus " << c.pe32Plus << " blocks " << c.blockCount);
    const Bytes stub = BuildPe(StubResources(), c.pe32Plus).bytes;
    const std::vector<Bytes> blocks = Blocks(c.blockCount, c.lastSize);
    const Rewritten out = Rewrite(stub, blocks);
    EXPECT_TRUE(out.inPlace);
    ExpectGoodImage(stub, out, blocks, 0x411);
    // Rebuilding in place must not add a section header.
    EXPECT_EQ(List(out.bytes).image.sections.size(), List(stub).image.sections.size());
    // Rewriting the output again gives the same image.
    EXPECT_EQ(Rewrite(out.bytes, blocks).bytes, out.bytes);
  }
}

TEST(PeResourceWriterTest, AppendsANewSectionMovesTheOverlayBehindItAndZeroesTheOldOne) {
  testing::BuiltPe built = BuildPe(StubResources(), false);
  Bytes stub = WithSectionBehindResources(built);
  const std::size_t overlayAt = stub.size();
  const Bytes overlay = PatternBytes(333, 7);
  stub.insert(stub.end(), overlay.begin(), overlay.end());
  // The symbol table pointer lies 8 bytes into the file header, which follows the 4-byte
  // signature. It is a file position, so it has to change when the overlay moves.
  const std::size_t symbolTable = Get32(stub, 0x3C) + 4 + 8;
  testing::PutU32(stub, symbolTable, static_cast<std::uint32_t>(overlayAt + 5));
  const std::vector<Bytes> blocks = Blocks(3, 1000);
  const Rewritten out = Rewrite(stub, blocks);
  // The .reloc section lies behind the resources, so these cannot grow where they are.
  EXPECT_FALSE(out.inPlace);
  ExpectGoodImage(stub, out, blocks, 0x411);
  const PeImage image = List(out.bytes).image;
  // Three sections from the stub and the new one. Fatal, since the checks below index into the
  // list.
  ASSERT_EQ(image.sections.size(), 4u);
  // The sections' bytes stay where they were; the overlay follows the new section, and the
  // symbol table pointer still finds its bytes.
  EXPECT_TRUE(std::equal(stub.begin() + 0x400, stub.begin() + 0x600, out.bytes.begin() + 0x400));
  // The 0x200 bytes just before the overlay are the contents of .reloc.
  EXPECT_TRUE(std::equal(stub.begin() + static_cast<std::ptrdiff_t>(overlayAt - 0x200), stub.begin() + static_cast<std::ptrdiff_t>(overlayAt),
                         out.bytes.begin() + static_cast<std::ptrdiff_t>(overlayAt - 0x200)));
  const PeSection& added = image.sections.back();
  EXPECT_EQ(added.rawOffset % 4096, 0u) << "the new section's bytes start on a page of the file";
  // Nothing but the new section's raw data and the overlay may follow the start of that section.
  ASSERT_EQ(out.bytes.size(), added.rawOffset + added.rawSize + overlay.size());
  EXPECT_TRUE(std::equal(overlay.begin(), overlay.end(), out.bytes.end() - static_cast<std::ptrdiff_t>(overlay.size())));
  // The pointer was 5 bytes into the overlay and must still be, counted from the overlay's new
  // start.
  EXPECT_EQ(Get32(out.bytes, symbolTable), added.rawOffset + added.rawSize + 5);
  // The name fills the 8 bytes of the header field with no terminating zero, so the length has to
  // be given.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out.bytes[built.resourceSectionHeader]), 8), ".oldrsrc");
  // The old section keeps its header and its address, and its bytes on disk are cleared. The stub
  // has one section before the resources, hence index 1.
  const PeSection& old = image.sections[1];
  EXPECT_EQ(old.virtualAddress, built.resourceRva);
  for (std::uint32_t i = 0; i < old.rawSize; ++i) ASSERT_EQ(out.bytes[old.rawOffset + i], 0) << i;
  // The output's section is last, so packing it again rebuilds it in place, before the overlay.
  const Rewritten again = Rewrite(out.bytes, Blocks(1, 8));
  EXPECT_TRUE(again.inPlace);
  ExpectGoodImage(out.bytes, again, Blocks(1, 8), 0x411);
  // Still four sections: packing repeatedly must not add a section each time.
  EXPECT_EQ(List(again.bytes).image.sections.size(), 4u);
  EXPECT_TRUE(std::equal(overlay.begin(), overlay.end(), again.bytes.end() - static_cast<std::ptrdiff_t>(overlay.size())));
}

TEST(PeResourceWriterTest, TheBlockBytesMayArriveInPiecesOfAnySize) {
  const Bytes stub = BuildPe(StubResources(), false).bytes;
  const std::vector<Bytes> blocks = Blocks(3, 77);
  // A piece of 1 << 20 bytes is larger than the 130637 bytes of the three blocks, so this
  // reference run hands them over in a single Write.
  const Bytes whole = Rewrite(stub, blocks, 1 << 20).bytes;
  // 65280 makes the first pieces end exactly where blocks end; 65281 makes them run one byte into
  // the next block. 1 and 7 split blocks into many small writes.
  for (std::size_t piece : {1u, 7u, 65280u, 65281u}) EXPECT_EQ(Rewrite(stub, blocks, piece).bytes, whole) << piece;
}

TEST(PeResourceWriterTest, WrongAmountsOfBlockBytesFail) {
  const Bytes stub = BuildPe(StubResources(), false).bytes;
  MemoryByteReader reader(stub.data(), stub.size());
  std::string message;
  const Bytes bytes(100, 1);
  {
    // One byte short: Write cannot know that no more will come, so it accepts the 99 bytes and the
    // shortage is reported by Finish.
    PeResourceRewriter rewriter;
    ASSERT_EQ(rewriter.Open(reader, message), StubStatus::Ok);
    std::stringstream out;
    ASSERT_TRUE(rewriter.Begin(out, {100}, message));
    EXPECT_TRUE(rewriter.Write(bytes.data(), 99));
    EXPECT_FALSE(rewriter.Finish(message));
    EXPECT_NE(message.find("fewer"), std::string::npos) << message;
  }
  {
    // One byte too many is refused by Write itself, since the announced total is already known.
    PeResourceRewriter rewriter;
    ASSERT_EQ(rewriter.Open(reader, message), StubStatus::Ok);
    std::stringstream out;
    ASSERT_TRUE(rewriter.Begin(out, {50}, message));
    EXPECT_FALSE(rewriter.Write(bytes.data(), 51));
  }
}

TEST(PeResourceWriterTest, StubsThatCannotBeRebuiltAreRefusedWithAReason) {
  const testing::BuiltPe built = BuildPe(StubResources(), false);
  // `says` is a fragment the message must contain, so that a stub refused for a different reason
  // than the intended one fails the test.
  struct Case {
    std::string name;
    Bytes bytes;
    StubStatus status;
    std::string says;
  };
  std::vector<Case> cases;
  cases.push_back({"text", Text("just some text, not a program"), StubStatus::NotPe, "not a Windows PE"});
  // The header pointer leads to 0x80, well inside the 0x100 bytes, but zeros stand where the PE
  // signature should be.
  Bytes mzOnly = Text("MZ");
  mzOnly.resize(0x100, 0);
  mzOnly[0x3C] = 0x80;
  cases.push_back({"mz-only", mzOnly, StubStatus::NotPe, "not a Windows PE"});
  Bytes noResources = built.bytes;
  testing::PutU32(noResources, built.resourceDataDirectory, 0);
  testing::PutU32(noResources, built.resourceDataDirectory + 4, 0);
  cases.push_back({"no-resources", noResources, StubStatus::NoResources, "no resource section"});
  Bytes loop = built.bytes;
  // 16 bytes of directory header and the 4-byte id of the first entry come before its offset
  // field. There the top bit means a subdirectory and the other 31 bits are its offset from the
  // root, here 0.
  testing::PutU32(loop, built.nameDirectories[0] + 16 + 4, 0x80000000u);  // a name pointing back at the root
  cases.push_back({"loop", loop, StubStatus::Damaged, "damaged"});
  Bytes outside = built.bytes;
  // The first field of a data entry is the address of the data, here moved far outside the image.
  testing::PutU32(outside, built.dataEntries[0], 0x7FFF0000u);
  cases.push_back({"data-outside", outside, StubStatus::Damaged, "damaged"});
  Bytes cut(built.bytes.begin(), built.bytes.begin() + 0x410);
  cases.push_back({"cut", cut, StubStatus::Damaged, "damaged"});
  Bytes signedStub = built.bytes;
  // Data directory entries are 8 bytes long. The resource entry is number 2 and the certificate
  // entry number 4, so it lies 16 bytes further; its size comes 4 bytes in.
  testing::PutU32(signedStub, built.resourceDataDirectory + 16 + 4, 0x100);  // certificate table
  cases.push_back({"signed", signedStub, StubStatus::Unsupported, "signed"});
  Bytes full = WithSectionBehindResources(built);  // the new section must be appended
  // .reloc has the header 40 bytes after the one of the resource section, so the next free slot is
  // at 80. One nonzero byte in it must be enough for a refusal, since writing a header there would
  // destroy data.
  full[built.resourceSectionHeader + 80 + 3] = 'x';  // but the slot for its header is taken
  cases.push_back({"no-room", full, StubStatus::Unsupported, "no room"});
  for (const Case& c : cases) {
    MemoryByteReader reader(c.bytes.data(), c.bytes.size());
    PeResourceRewriter rewriter;
    std::string message;
    EXPECT_EQ(rewriter.Open(reader, message), c.status) << c.name << ": " << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
  }
}

TEST(PeResourceWriterTest, NewBlocksTakeTheLanguageOfTheOldFirstBlockOrNeutral) {
  std::vector<TestResource> resources = {{Numbered(6), Numbered(1), 0x409, Text("strings")}};
  Bytes stub = BuildPe(resources, false).bytes;
  // With no old block to take a language from, the new ones get 0.
  ExpectGoodImage(stub, Rewrite(stub, Blocks(1, 10)), Blocks(1, 10), 0);
  // BLOCK1 is listed before BLOCK0 and has another language, so the 0x40C expected below shows
  // that the language comes from the block named BLOCK0, not from the first one in this list.
  resources.push_back({Named("ZEFAFILE"), Named("BLOCK1"), 0x407, Text("DATABLOCK")});
  resources.push_back({Named("ZEFAFILE"), Named("BLOCK0"), 0x40C, Text("sample")});
  stub = BuildPe(resources, true).bytes;
  ExpectGoodImage(stub, Rewrite(stub, Blocks(2, 10)), Blocks(2, 10), 0x40C);
}

TEST(PeResourceWriterTest, ChecksumMatchesTheLoadersAlgorithm) {
  for (std::size_t size : {0u, 1u, 2u, 3u, 1001u}) {
    Bytes image = PatternBytes(std::max<std::size_t>(size, 0x100), static_cast<std::uint8_t>(size));
    // At least 0x60 bytes, so that the checksum field at 88 to 91 fits. The four small sizes thus
    // give images of 96 bytes that differ in their pattern seed; 1001 gives one of odd length.
    image.resize(std::max<std::size_t>(size, 0x60));
    testing::PutU32(image, 0x3C, 0);  // the field then lies at 88
    MemoryByteReader reader(image.data(), image.size());
    std::uint32_t stored = 0;
    std::uint32_t computed = 0;
    ASSERT_TRUE(ReadPeChecksum(reader, stored, computed));
    EXPECT_EQ(computed, ReferenceChecksum(image)) << size;
    PeChecksum pieces;
    // Pieces of 3 bytes cut through the 16-bit words, so PeChecksum has to carry an odd byte from
    // one Add to the next.
    for (std::size_t i = 0; i < image.size(); i += 3) {
      Bytes piece(image.begin() + static_cast<std::ptrdiff_t>(i),
                  image.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, image.size())));
      for (std::size_t k = 0; k < piece.size(); ++k) {
        // The bytes of the field are zeroed instead of left out. Zero words add nothing to the sum
        // while the length still counts them, which matches the skipping in ReferenceChecksum.
        if (i + k >= 88 && i + k < 92) piece[k] = 0;
      }
      pieces.Add(piece.data(), piece.size());
    }
    EXPECT_EQ(pieces.Value(), computed);
  }
}

// --- a real MinGW executable

bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// Returns what the command wrote to its standard output, byte for byte. No value means that it
// could not be started or exited with an error; an empty vector is a success without output, as
// for an empty resource.
std::optional<Bytes> RunCommand(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  Bytes out;
  std::uint8_t buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.insert(out.end(), buffer, buffer + got);
  // The exit status is known only after the pipe is closed, so output already read is dropped when
  // the command failed.
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// A file that cannot be opened gives an empty vector and no error, so a caller has to check for
// that.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is closed on return, so a tool started afterwards sees the complete file.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// wrestool takes a leading - for a numeric id and + for a string one. With the prefix, a string
// made of digits is not mistaken for a number.
std::string WrestoolId(const ResourceId& id) { return id.numeric ? "-" + std::to_string(id.number) : "+" + id.text; }

TEST(PeResourceWriterTest, RealMinGwExecutableKeepsItsResourcesForWrestoolAndObjdump) {
#ifndef KOVESSA_MINGW_STUB
  // The build defines KOVESSA_MINGW_STUB as the path of the stub; without it the test is reported
  // as skipped, not passed.
  GTEST_SKIP() << "the MinGW cross toolchain is not installed";
#else
  const Bytes stub = ReadFile(KOVESSA_MINGW_STUB);
  ASSERT_FALSE(stub.empty());
  {
    // The linker's own checksum agrees with ours.
    MemoryByteReader reader(stub.data(), stub.size());
    std::uint32_t stored = 0;
    std::uint32_t computed = 0;
    ASSERT_TRUE(ReadPeChecksum(reader, stored, computed));
    // A stored value of 0 means that the linker wrote no checksum, so there is nothing to compare.
    if (stored != 0) {
    EXPECT_EQ(stored, computed);
  }
  }
  const std::vector<Bytes> blocks = Blocks(14, 4321);
  const Rewritten out = Rewrite(stub, blocks);
  EXPECT_FALSE(out.inPlace);  // MinGW puts .reloc behind .rsrc
  ExpectGoodImage(stub, out, blocks, 0x411);

  const kovessa::testing::UniqueTempFolder folder("kovessa-pe-writer");
  const std::filesystem::path& dir = folder.path();
  const std::string path = (dir / "out.exe").string();
  WriteFile(path, out.bytes);
  if (HaveTool("i686-w64-mingw32-objdump")) {
    const auto headers = RunCommand("i686-w64-mingw32-objdump -h '" + path + "'");
    ASSERT_TRUE(headers.has_value());
    const std::string text(headers->begin(), headers->end());
    EXPECT_NE(text.find(".rsrc"), std::string::npos) << text;
    EXPECT_NE(text.find(".oldrsrc"), std::string::npos) << text;
    EXPECT_NE(text.find(".text"), std::string::npos) << text;
  }
  if (HaveTool("wrestool")) {
    const auto listing = RunCommand("wrestool -l '" + path + "'");
    ASSERT_TRUE(listing.has_value());
    const std::string text(listing->begin(), listing->end());
    std::size_t blockLines = 0;
    // Counts the listing lines of the blocks. Moving `at` on by one keeps find from returning the
    // same match again.
    for (std::size_t at = 0; (at = text.find("--type='ZEFAFILE'", at)) != std::string::npos; ++at) ++blockLines;
    EXPECT_EQ(blockLines, blocks.size()) << text;
    for (const ResourceEntry& entry : List(out.bytes).entries) {
      // Asks for each resource by type, name and language, and takes the raw bytes, so an
      // independent reader has to walk the rebuilt directory and arrive at the same contents.
      const auto extracted = RunCommand("wrestool -x --raw --type='" + WrestoolId(entry.type) + "' --name='" +
                                        WrestoolId(entry.name) + "' --language=" + std::to_string(entry.language) +
                                        " '" + path + "'");
      ASSERT_TRUE(extracted.has_value()) << ResourceIdText(entry.type) << "/" << ResourceIdText(entry.name);
      EXPECT_EQ(*extracted, BytesOf(out.bytes, entry)) << ResourceIdText(entry.type) << "/" << ResourceIdText(entry.name);
    }
  }
#endif
}

}  // namespace
}  // namespace kovessa
