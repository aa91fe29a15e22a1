// The PE resource directory parser on images written by the test builder: every resource comes
// back exactly, by string or numeric ids, and damaged images fail cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "executable_builder.h"
#include "executable/pe_resources.h"

namespace kovessa {
namespace {

using testing::BuildPe;
using testing::BuiltPe;
using testing::Named;
using testing::Numbered;
using testing::PatternBytes;
using testing::PutU16;
using testing::PutU32;
using testing::TestResource;

// The tests refer to these by index, so the order matters. BLOCK3 is listed with 1041 before 1031,
// unlike in the directory; BLOCK2 is empty; three types share the name BLOCK0, so a lookup that
// ignored the type would return the wrong bytes.
std::vector<TestResource> SampleResources() {
  return {
      {Named("ZEFAFILE"), Named("BLOCK0"), 1033, PatternBytes(1000, 1)},
      {Named("ZEFAFILE"), Named("BLOCK1"), 1033, PatternBytes(65280 + 17, 2)},
      {Named("ZEFAFILE"), Named("BLOCK2"), 1033, {}},
      {Named("ZEFAFILE"), Named("BLOCK3"), 1041, PatternBytes(5, 4)},
      {Named("ZEFAFILE"), Named("BLOCK3"), 1031, PatternBytes(6, 5)},
      {Named("ZEFAFILE"), Numbered(7), 0, PatternBytes(12, 6)},
      {Named("ZEFAFILE"), Named("BL\xC3\x96" "CK"), 1033, PatternBytes(3, 7)},
      {Named("DECOY"), Named("BLOCK0"), 1033, PatternBytes(33, 8)},
      {Numbered(10), Named("BLOCK0"), 1033, PatternBytes(44, 9)},
      {Numbered(16), Numbered(1), 1033, PatternBytes(52, 10)},
  };
}

// Small resources only, for sweeps that parse the image once per byte.
std::vector<TestResource> SmallResources() {
  // BLOCK1 exists in two languages, and the one with the lower number, 1031, is listed first. The
  // damage tests rely on this order: index 0 is the resource they break, and index 1 is the one a
  // lookup of BLOCK1 returns.
  return {
      {Named("ZEFAFILE"), Named("BLOCK0"), 1033, PatternBytes(40, 1)},
      {Named("ZEFAFILE"), Named("BLOCK1"), 1031, PatternBytes(20, 2)},
      {Named("ZEFAFILE"), Named("BLOCK1"), 1033, PatternBytes(21, 3)},
      {Numbered(10), Numbered(3), 0, PatternBytes(9, 4)},
  };
}

// Copies the span the location describes. It must lie inside the file; nothing is checked here.
std::vector<std::uint8_t> BytesAt(const std::vector<std::uint8_t>& file, const ResourceLocation& location) {
  return std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(location.offset),
                                   file.begin() + static_cast<std::ptrdiff_t>(location.offset + location.size));
}

// Parses `file` and looks one resource up; the status of whichever step failed first.
ResourceStatus Find(const std::vector<std::uint8_t>& file, const char* type, const char* name,
                    std::vector<std::uint8_t>* bytes = nullptr) {
  MemoryByteReader reader(file.data(), file.size());
  PeImage image;
  // Unreadable headers are reported as Damaged too, so a caller cannot tell them from a damaged
  // directory.
  if (ReadPeImage(reader, image) != PeHeaderStatus::Ok) return ResourceStatus::Damaged;
  ResourceLocation location;
  const ResourceStatus status = FindPeResource(reader, image, type, name, location);
  if (status == ResourceStatus::Ok) {
    EXPECT_TRUE(SpanInside(location.offset, location.size, file.size()));
    // Filled on success only; after a failure the caller's vector is unchanged.
    if (bytes != nullptr) *bytes = BytesAt(file, location);
  }
  return status;
}

// The parameter chooses the layout, false for PE32 and true for PE32+, so each TEST_P below runs
// once on either kind of image.
class PeResourcesTest : public ::testing::TestWithParam<bool> {
 protected:
  bool pe32Plus() const { return GetParam(); }
};

TEST_P(PeResourcesTest, ReadsTheKindOfImage) {
  const BuiltPe built = BuildPe(SampleResources(), pe32Plus());
  MemoryByteReader reader(built.bytes.data(), built.bytes.size());
  PeImage image;
  ASSERT_EQ(ReadPeImage(reader, image), PeHeaderStatus::Ok);
  EXPECT_EQ(image.pe32Plus, pe32Plus());
  EXPECT_EQ(image.resourceRva, built.resourceRva);
  // The builder writes one section before the resource section.
  ASSERT_EQ(image.sections.size(), 2u);
}

TEST_P(PeResourcesTest, FindsResourcesByStringAndNumericIds) {
  const std::vector<TestResource> resources = SampleResources();
  const BuiltPe built = BuildPe(resources, pe32Plus());
  struct Case {
    const char* type;
    const char* name;
    std::size_t expected;  // index into the resources
  };
  const Case cases[] = {
      {"ZEFAFILE", "BLOCK0", 0},
      {"ZEFAFILE", "BLOCK1", 1},
      {"ZEFAFILE", "BLOCK2", 2},
      {"ZEFAFILE", "BLOCK3", 4},  // the first language the directory lists: 1031 before 1041
      {"zefafile", "block1", 1},  // names compare regardless of ASCII case
      {"ZEFAFILE", "#7", 5},
      {"ZEFAFILE", "BL\xC3\x96" "CK", 6},
      {"DECOY", "BLOCK0", 7},
      {"#10", "BLOCK0", 8},
      {"#16", "#1", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.name);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(Find(built.bytes, c.type, c.name, &bytes), ResourceStatus::Ok);
    // Compares contents, not positions, so a lookup that ended at a neighbouring resource is
    // noticed.
    EXPECT_EQ(bytes, resources[c.expected].bytes);
  }
  // Near misses: shortened names, an existing name under the wrong type, and "7" without the #
  // sign, which is a string and must not match the number 7. The last one is a small o with umlaut
  // where the resource has the capital: case is ignored for ASCII letters only.
  for (const auto& [type, name] : std::vector<std::pair<const char*, const char*>>{
           {"ZEFAFILE", "BLOCK4"}, {"ZEFAFILE", "BLOCK"}, {"ZEFAFIL", "BLOCK0"}, {"DECOY", "BLOCK1"},
           {"#11", "BLOCK0"}, {"ZEFAFILE", "#8"}, {"ZEFAFILE", "7"}, {"#16", "1"}, {"ZEFAFILE", "bl\xC3\xB6" "ck"}}) {
    EXPECT_EQ(Find(built.bytes, type, name), ResourceStatus::NotFound) << type << "/" << name;
  }
}

TEST_P(PeResourcesTest, ListsEveryResourceWithItsLanguage) {
  const std::vector<TestResource> resources = SampleResources();
  const BuiltPe built = BuildPe(resources, pe32Plus());
  MemoryByteReader reader(built.bytes.data(), built.bytes.size());
  PeImage image;
  ASSERT_EQ(ReadPeImage(reader, image), PeHeaderStatus::Ok);
  std::vector<ResourceEntry> entries;
  ASSERT_EQ(ListPeResources(reader, image, entries), ResourceStatus::Ok);
  // Together with the check that each resource is found exactly once, the equal counts show that
  // nothing extra is listed.
  ASSERT_EQ(entries.size(), resources.size());
  for (const TestResource& resource : resources) {
    int found = 0;
    for (const ResourceEntry& entry : entries) {
      // The language belongs to the comparison because the two BLOCK3 resources differ in nothing
      // else that identifies them.
      if (ResourceIdKey(entry.type) == ResourceIdKey(resource.type) &&
          ResourceIdKey(entry.name) == ResourceIdKey(resource.name) && entry.language == resource.language) {
        ++found;
        // The keys do not depend on ASCII case, so the text is compared as well to see that the
        // spelling comes back unchanged.
        EXPECT_EQ(entry.type.text, resource.type.text);
        EXPECT_EQ(entry.name.text, resource.name.text);
        EXPECT_EQ(BytesAt(built.bytes, entry.location), resource.bytes);
      }
    }
    EXPECT_EQ(found, 1) << ResourceIdText(resource.type) << "/" << ResourceIdText(resource.name);
  }
}

// The last argument names the two runs, so a failure shows the kind of image instead of an index.
INSTANTIATE_TEST_SUITE_P(Pe32AndPe32Plus, PeResourcesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Pe32Plus" : "Pe32"; });

// The dividing line is the PE signature: a file in which it is not found is NotPe, and whatever
// goes wrong after it is Damaged.
TEST(PeHeaderTest, TellsOtherFilesAndDamagedHeadersApart) {
  const BuiltPe built = BuildPe(SmallResources(), false);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    PeHeaderStatus expected;
  };
  std::vector<Case> cases;
  // Each case changes its own copy of the intact image, so the changes do not add up. `change` is
  // auto because every lambda has its own type.
  auto variant = [&](const char* what, PeHeaderStatus expected, auto change) {
    std::vector<std::uint8_t> bytes = built.bytes;
    change(bytes);
    cases.push_back({what, bytes, expected});
  };
  variant("empty", PeHeaderStatus::NotPe, [](auto& b) { b.clear(); });
  variant("no MZ", PeHeaderStatus::NotPe, [](auto& b) { b[0] = 'Z'; });
  // Near the top of the 32-bit range, where careless arithmetic would wrap: 0xFFFFFFF0 + 24 is 8
  // in 32 bits and would look like a position inside the file.
  variant("e_lfanew past the end", PeHeaderStatus::NotPe, [](auto& b) { PutU32(b, 0x3C, 0xFFFFFFF0u); });
  // Two bytes are left there, too few for the 4-byte signature.
  variant("e_lfanew at the last bytes", PeHeaderStatus::NotPe,
          [](auto& b) { PutU32(b, 0x3C, static_cast<std::uint32_t>(b.size() - 2)); });
  // The builder puts the signature at 0x80. The 0x82 byte is already zero in "PE" followed by two
  // zeros; the first two bytes make the difference.
  variant("NE instead of PE", PeHeaderStatus::NotPe, [](auto& b) { b[0x82] = 0; b[0x80] = 'N'; b[0x81] = 'E'; });
  // Leaves the whole signature and 8 of the 20 bytes of the file header, so the file is known to
  // be a PE and counts as damaged.
  variant("cut inside the file header", PeHeaderStatus::Damaged, [](auto& b) { b.resize(0x80 + 12); });
  // The known values are 0x10B for PE32 and 0x20B for PE32+; anything else leaves the layout of
  // the fields behind it unknown.
  variant("unknown optional header magic", PeHeaderStatus::Damaged, [&](auto& b) { PutU16(b, built.optionalHeader, 0x107); });
  // The section count, 2 bytes into the file header. 0xFFFF headers of 40 bytes would need more
  // than 2.6 million bytes.
  variant("section table past the end", PeHeaderStatus::Damaged, [](auto& b) { PutU16(b, 0x84 + 2, 0xFFFF); });
  // The size of the optional header, 16 bytes into the file header. The section table starts
  // behind it and so would lie outside the file.
  variant("optional header past the end", PeHeaderStatus::Damaged, [](auto& b) { PutU16(b, 0x84 + 16, 0xFFF0); });
  for (const Case& c : cases) {
    MemoryByteReader reader(c.bytes.data(), c.bytes.size());
    PeImage image;
    EXPECT_EQ(ReadPeImage(reader, image), c.expected) << c.what;
  }
}

TEST(PeHeaderTest, AnImageWithoutResourceDirectoryHasNoResources) {
  // Two ways to have no resources: the address in the data directory is zero, or the count of data
  // directories, stored just before the first of them, is 2 and so ends before the resource entry,
  // which has index 2.
  for (const auto& change : std::vector<void (*)(BuiltPe&)>{
           [](BuiltPe& b) { PutU32(b.bytes, b.resourceDataDirectory, 0); },
           [](BuiltPe& b) { PutU32(b.bytes, b.resourceDataDirectory - 16 - 4, 2); },  // two data directories
       }) {
    BuiltPe built = BuildPe(SmallResources(), false);
    change(built);
    MemoryByteReader reader(built.bytes.data(), built.bytes.size());
    PeImage image;
    ASSERT_EQ(ReadPeImage(reader, image), PeHeaderStatus::Ok);
    ResourceLocation location;
    // Having no resources is not damage: the lookup says NotFound, while the listing succeeds with
    // an empty result.
    EXPECT_EQ(FindPeResource(reader, image, "ZEFAFILE", "BLOCK0", location), ResourceStatus::NotFound);
    std::vector<ResourceEntry> entries;
    EXPECT_EQ(ListPeResources(reader, image, entries), ResourceStatus::Ok);
    EXPECT_TRUE(entries.empty());
  }
}

// Each damage breaks the way to "ZEFAFILE"/"BLOCK0"; the lookup fails and the listing ends.
TEST(PeDamageTest, DamagedDirectoriesFailCleanly) {
  const std::vector<TestResource> resources = SmallResources();
  const BuiltPe built = BuildPe(resources, false);
  const std::size_t root = built.resourceRaw;
  // Sorted types: "ZEFAFILE" (string) first, then #10. Its name directory lists BLOCK0, BLOCK1.
  const std::size_t zefaNames = built.nameDirectories[0];
  // A directory starts with a 16-byte header, followed by entries of 8 bytes: 4 for the id and 4
  // for the offset. BLOCK0 sorts first, so its entry comes right after the header.
  const std::size_t block0Entry = zefaNames + 16;
  struct Case {
    const char* what;
    // Gets the bytes to change, the file position of the root directory, the position of BLOCK0's
    // entry, and the builder's record of the other positions.
    void (*change)(std::vector<std::uint8_t>&, std::size_t, std::size_t, const BuiltPe&);
    ResourceStatus expected;
  };
  // The one NotFound is the type entry that leads back to the root: the lookup then searches the
  // root for BLOCK0 and finds just ZEFAFILE and #10 there. When BLOCK0's own entry leads to the
  // root, the name has matched already, and the subdirectories found where languages should be are
  // damage.
  const Case cases[] = {
      {"cut inside the directory", [](auto& b, std::size_t r, std::size_t, const BuiltPe&) { b.resize(r + 30); },
       ResourceStatus::Damaged},
      {"resource address outside every section",
       [](auto& b, std::size_t, std::size_t, const BuiltPe& p) { PutU32(b, p.resourceDataDirectory, 0x9000); },
       ResourceStatus::Damaged},
      {"resource section past the end of the file",
       [](auto& b, std::size_t, std::size_t, const BuiltPe& p) { PutU32(b, p.resourceSectionHeader + 20, 0x100000); },
       ResourceStatus::Damaged},
      {"data outside the section",
       [](auto& b, std::size_t, std::size_t, const BuiltPe& p) { PutU32(b, p.dataEntries[0], 0x3000 + 0x10000); },
       ResourceStatus::Damaged},
      {"data size past the end",
       [](auto& b, std::size_t, std::size_t, const BuiltPe& p) { PutU32(b, p.dataEntries[0] + 4, 0xFFFFFFF0u); },
       ResourceStatus::Damaged},
      {"language directory past the end",
       [](auto& b, std::size_t, std::size_t block0, const BuiltPe&) {
         // The top bit still says subdirectory; the other 31 bits put it at 0x7FFFFFF0, far
         // outside the section.
         PutU32(b, block0 + 4, 0x80FFFFF0u);
       },
       ResourceStatus::Damaged},
      {"name directory loops back to the root",
       [](auto& b, std::size_t, std::size_t block0, const BuiltPe&) { PutU32(b, block0 + 4, 0x80000000u); },
       ResourceStatus::Damaged},
      {"type directory loops back to the root",
       [](auto& b, std::size_t r, std::size_t, const BuiltPe&) { PutU32(b, r + 16 + 4, 0x80000000u); },
       ResourceStatus::NotFound},
      {"huge entry count", [](auto& b, std::size_t r, std::size_t, const BuiltPe&) { PutU16(b, r + 14, 0xFFFF); },
       ResourceStatus::Damaged},
      {"type name string past the end",
       [](auto& b, std::size_t r, std::size_t, const BuiltPe&) { PutU32(b, r + 16, 0xFFFFFFF0u); },
       ResourceStatus::Damaged},
      {"type name string of huge length",
       [](auto& b, std::size_t r, std::size_t, const BuiltPe&) {
         // Takes the low three bytes of the name field. The fourth holds the flag that marks a
         // string name, so it is left out; the offset must then be below 0x1000000, which this
         // small image keeps.
         std::uint32_t field = b[r + 16] | (b[r + 17] << 8) | (b[r + 18] << 16);
         // A name string starts with its length in UTF-16 units, so 0xFFFF claims 131070 bytes.
         PutU16(b, r + field, 0xFFFF);
       },
       ResourceStatus::Damaged},
      {"matching type is no directory",
       [](auto& b, std::size_t r, std::size_t, const BuiltPe&) { b[r + 16 + 7] &= 0x7F; },
       ResourceStatus::Damaged},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = built.bytes;
    c.change(bytes, root, block0Entry, built);
    EXPECT_EQ(Find(bytes, "ZEFAFILE", "BLOCK0"), c.expected) << c.what;
    MemoryByteReader reader(bytes.data(), bytes.size());
    PeImage image;
    // The damage leaves the headers readable in each case, so the failures below come from the
    // resource directory.
    ASSERT_EQ(ReadPeImage(reader, image), PeHeaderStatus::Ok) << c.what;
    std::vector<ResourceEntry> entries;
    // The listing reports damage even where the lookup says NotFound, because it follows the other
    // entries as well and meets the loop.
    EXPECT_EQ(ListPeResources(reader, image, entries), ResourceStatus::Damaged) << c.what;
    // A failed listing may still return entries. Those must lie inside the file, and the broken
    // BLOCK0 must not be among them.
    for (const ResourceEntry& entry : entries) {
      EXPECT_TRUE(SpanInside(entry.location.offset, entry.location.size, bytes.size())) << c.what;
      EXPECT_FALSE(ResourceIdMatches(entry.type, "ZEFAFILE") && ResourceIdMatches(entry.name, "BLOCK0")) << c.what;
    }
  }
}

TEST(PeDamageTest, DamageToOneResourceLeavesTheOthersListed) {
  const std::vector<TestResource> resources = SmallResources();
  BuiltPe built = BuildPe(resources, false);
  PutU32(built.bytes, built.dataEntries[0] + 4, 0x7FFFFFFF);  // BLOCK0's size
  std::vector<std::uint8_t> block1;
  // The lookup does not touch BLOCK0's data entry on its way, so it succeeds. It returns the 1031
  // version, the first language listed and index 1 of the resources.
  EXPECT_EQ(Find(built.bytes, "ZEFAFILE", "BLOCK1", &block1), ResourceStatus::Ok);
  EXPECT_EQ(block1, resources[1].bytes);
  MemoryByteReader reader(built.bytes.data(), built.bytes.size());
  PeImage image;
  ASSERT_EQ(ReadPeImage(reader, image), PeHeaderStatus::Ok);
  std::vector<ResourceEntry> entries;
  // The listing skips the one bad resource and carries on: three of four entries come back,
  // together with the status that tells of the damage.
  EXPECT_EQ(ListPeResources(reader, image, entries), ResourceStatus::Damaged);
  EXPECT_EQ(entries.size(), resources.size() - 1);
}

// Every cut of the file and every byte set to 0xFF in its headers and directory: no read outside
// the bytes (the sanitizer build watches) and nothing found outside them.
TEST(PeDamageTest, EveryTruncationAndByteDamageStaysInside) {
  const BuiltPe built = BuildPe(SmallResources(), true);
  auto check = [](const std::vector<std::uint8_t>& bytes) {
    MemoryByteReader reader(bytes.data(), bytes.size());
    PeImage image;
    // Refused headers are a good outcome here; there is then nothing more to check.
    if (ReadPeImage(reader, image) != PeHeaderStatus::Ok) return;
    for (const char* name : {"BLOCK0", "BLOCK1", "#3"}) {
      ResourceLocation location;
      // "#3" is the name used under type #10, while the two blocks belong to ZEFAFILE, so the
      // three names reach both types.
      if (FindPeResource(reader, image, name[0] == '#' ? "#10" : "ZEFAFILE", name, location) == ResourceStatus::Ok) {
        ASSERT_TRUE(SpanInside(location.offset, location.size, bytes.size()));
      }
    }
    std::vector<ResourceEntry> entries;
    // The status is ignored, since a changed byte may or may not amount to damage. What counts is
    // that the entries returned stay inside.
    ListPeResources(reader, image, entries);
    for (const ResourceEntry& entry : entries) {
      ASSERT_TRUE(SpanInside(entry.location.offset, entry.location.size, bytes.size()));
    }
  };
  // The upper bound is included, so the last round parses the intact image. Each cut gets a vector
  // of its own length, which lets a sanitizer notice a read behind the cut.
  for (std::size_t length = 0; length <= built.bytes.size(); ++length) {
    check(std::vector<std::uint8_t>(built.bytes.begin(), built.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
  }
  for (std::size_t at = 0; at < built.bytes.size(); ++at) {
    // Starts from the intact image each time, so exactly one position is overwritten per round.
    std::vector<std::uint8_t> bytes = built.bytes;
    bytes[at] = 0xFF;
    check(bytes);
  }
}

}  // namespace
}  // namespace kovessa
