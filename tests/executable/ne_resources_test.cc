// The NE resource table parser on files written by the test builder: string and numeric types
// and names, both common alignment shifts, and damaged tables that fail cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "executable_builder.h"
#include "executable/ne_resources.h"

namespace kovessa {
namespace {

using testing::BuildNe;
using testing::BuiltNe;
using testing::Named;
using testing::Numbered;
using testing::PaddedToUnits;
using testing::PatternBytes;
using testing::PutU16;
using testing::PutU32;
using testing::TestResource;

// Tests refer to these by index, so keep the order. DECOY stands between ZEFAFILE entries and
// reuses a BLOCK name, which exercises both the grouping by type and the match on both ids. 65280
// bytes are exactly 4080 units with shift 4, but are padded to 65536 with shift 9.
std::vector<TestResource> SampleResources() {
  return {
      {Numbered(10), Named("BLOCK0"), 0, PatternBytes(44, 9)},
      {Named("ZEFAFILE"), Named("BLOCK0"), 0, PatternBytes(1000, 1)},
      {Named("DECOY"), Named("BLOCK1"), 0, PatternBytes(33, 8)},
      {Named("ZEFAFILE"), Named("BLOCK1"), 0, PatternBytes(65280, 2)},
      {Named("ZEFAFILE"), Named("BLOCK2"), 0, PatternBytes(1, 3)},
      {Named("ZEFAFILE"), Numbered(7), 0, PatternBytes(12, 6)},
      {Numbered(14), Numbered(1), 0, PatternBytes(20, 10)},
  };
}

// Any header failure comes back as Damaged, even NotNe, so tests that care about the header call
// ReadNeImage themselves. The output bytes are filled only when the resource is found.
ResourceStatus Find(const std::vector<std::uint8_t>& file, const char* type, const char* name,
                    std::vector<std::uint8_t>* bytes = nullptr) {
  MemoryByteReader reader(file.data(), file.size());
  NeImage image;
  if (ReadNeImage(reader, image) != NeHeaderStatus::Ok) return ResourceStatus::Damaged;
  ResourceLocation location;
  const ResourceStatus status = FindNeResource(reader, image, type, name, location);
  if (status == ResourceStatus::Ok) {
    EXPECT_TRUE(SpanInside(location.offset, location.size, file.size()));
    if (bytes != nullptr) {
      bytes->assign(file.begin() + static_cast<std::ptrdiff_t>(location.offset),
                    file.begin() + static_cast<std::ptrdiff_t>(location.offset + location.size));
    }
  }
  return status;
}

class NeResourcesTest : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  std::uint16_t shift() const { return GetParam(); }
};

TEST_P(NeResourcesTest, FindsResourcesByStringAndNumericIds) {
  const std::vector<TestResource> resources = SampleResources();
  const BuiltNe built = BuildNe(resources, shift());
  struct Case {
    const char* type;
    const char* name;
    std::size_t expected;
  };
  // The last field is an index into resources. The mixed-case pair must reach the same resource as
  // the upper-case one, and #7 selects a numbered id.
  const Case cases[] = {
      {"ZEFAFILE", "BLOCK0", 1}, {"ZEFAFILE", "BLOCK1", 3}, {"ZEFAFILE", "BLOCK2", 4}, {"zefaFile", "Block2", 4},
      {"ZEFAFILE", "#7", 5},     {"DECOY", "BLOCK1", 2},    {"#10", "BLOCK0", 0},      {"#14", "#1", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.name);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(Find(built.bytes, c.type, c.name, &bytes), ResourceStatus::Ok);
    EXPECT_EQ(bytes, PaddedToUnits(resources[c.expected].bytes, shift()));
  }
  // These come close to stored ids: BLOCK is a prefix of real names, BLOCK0 exists but not under
  // DECOY, and 7 without # is a string that must not match the number 7.
  for (const auto& [type, name] : std::vector<std::pair<const char*, const char*>>{
           {"ZEFAFILE", "BLOCK3"}, {"ZEFAFILE", "BLOCK"}, {"DECOY", "BLOCK0"}, {"#10", "BLOCK1"},
           {"ZEFAFILE", "#8"}, {"ZEFAFILE", "7"}, {"#11", "BLOCK0"}}) {
    EXPECT_EQ(Find(built.bytes, type, name), ResourceStatus::NotFound) << type << "/" << name;
  }
}

TEST_P(NeResourcesTest, ListsEveryResource) {
  const std::vector<TestResource> resources = SampleResources();
  const BuiltNe built = BuildNe(resources, shift());
  MemoryByteReader reader(built.bytes.data(), built.bytes.size());
  NeImage image;
  ASSERT_EQ(ReadNeImage(reader, image), NeHeaderStatus::Ok);
  std::vector<ResourceEntry> entries;
  ASSERT_EQ(ListNeResources(reader, image, entries), ResourceStatus::Ok);
  // Equal counts, together with each distinct resource being found exactly once, rule out extra
  // and repeated entries without fixing the listing order.
  ASSERT_EQ(entries.size(), resources.size());
  for (const TestResource& resource : resources) {
    int found = 0;
    for (const ResourceEntry& entry : entries) {
      if (ResourceIdKey(entry.type) != ResourceIdKey(resource.type) ||
          ResourceIdKey(entry.name) != ResourceIdKey(resource.name)) {
        continue;
      }
      ++found;
      const std::vector<std::uint8_t> bytes(built.bytes.begin() + static_cast<std::ptrdiff_t>(entry.location.offset),
                                            built.bytes.begin() +
                                                static_cast<std::ptrdiff_t>(entry.location.offset + entry.location.size));
      EXPECT_EQ(bytes, PaddedToUnits(resource.bytes, shift()));
    }
    EXPECT_EQ(found, 1) << ResourceIdText(resource.type) << "/" << ResourceIdText(resource.name);
  }
}

// Runs the suite with units of 16 and 512 bytes, under the suffixes Shift4 and Shift9.
INSTANTIATE_TEST_SUITE_P(AlignmentShifts, NeResourcesTest, ::testing::Values(std::uint16_t{4}, std::uint16_t{9}),
                         [](const ::testing::TestParamInfo<std::uint16_t>& param) { return "Shift" + std::to_string(param.param); });

TEST(NeHeaderTest, TellsOtherFilesAndDamagedHeadersApart) {
  const BuiltNe built = BuildNe(SampleResources(), 4);
  std::vector<std::uint8_t> noMz = built.bytes;
  noMz[1] = 'X';
  std::vector<std::uint8_t> farHeader = built.bytes;
  // This is so close to the 32-bit limit that adding 2 in 32 bits would wrap to 0.
  PutU32(farHeader, 0x3C, 0xFFFFFFFEu);
  // The 0x60 bytes keep the NE signature at 0x40 but only half of the 0x40-byte header, so the
  // expected status is Damaged rather than NotNe.
  std::vector<std::uint8_t> cutHeader(built.bytes.begin(), built.bytes.begin() + 0x40 + 0x20);
  for (const auto& [bytes, expected] : std::vector<std::pair<std::vector<std::uint8_t>, NeHeaderStatus>>{
           {noMz, NeHeaderStatus::NotNe}, {farHeader, NeHeaderStatus::NotNe}, {cutHeader, NeHeaderStatus::Damaged}}) {
    MemoryByteReader reader(bytes.data(), bytes.size());
    NeImage image;
    EXPECT_EQ(ReadNeImage(reader, image), expected);
  }
}

TEST(NeHeaderTest, AResourceTableWhereTheResidentNamesBeginIsEmpty) {
  BuiltNe built = BuildNe(SampleResources(), 4);
  // Both offsets count from the NE header, so the value can be copied unchanged from 0x26 to 0x24.
  // Equal offsets leave the table no length, which must give NotFound, not Damaged.
  const std::uint16_t residentNames = static_cast<std::uint16_t>(built.bytes[0x40 + 0x26] | (built.bytes[0x40 + 0x27] << 8));
  PutU16(built.bytes, 0x40 + 0x24, residentNames);
  EXPECT_EQ(Find(built.bytes, "ZEFAFILE", "BLOCK0"), ResourceStatus::NotFound);
}

TEST(NeDamageTest, DamagedTablesFailCleanly) {
  std::vector<TestResource> resources = SampleResources();
  // The file is now 1568 bytes long. At the sample size, the string position 0x80 + 0x7FF0 would
  // still lie inside it.
  resources[3].bytes.resize(50);  // a small file, so that string offsets can point past its end
  const BuiltNe built = BuildNe(resources, 4);
  const std::size_t table = built.resourceTable;
  const std::size_t block0 = built.nameRecords[1];  // "ZEFAFILE"/"BLOCK0"
  // Records: #10 (one), "ZEFAFILE" (four), "DECOY" (one), #14 (one).
  const std::size_t zefaType = block0 - 8;
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
  };
  // 0x7FF0 has its top bit clear, so it still reads as a string offset. The huge count belongs to
  // the first type, #10, and misplaces the records after it. The cut keeps the first ZEFAFILE name
  // record but loses the strings. 0xFFF0 units of 16 bytes start at 1048320, far past the end.
  const Case cases[] = {
      {"alignment shift out of range", [&](auto& b) { PutU16(b, table, 40); }},
      {"type string past the end", [&](auto& b) { PutU16(b, zefaType, 0x7FF0); }},
      {"name string past the end", [&](auto& b) { PutU16(b, block0 + 6, 0x7FF0); }},
      {"data past the end", [&](auto& b) { PutU16(b, block0, 0xFFF0); }},
      {"data length past the end", [&](auto& b) { PutU16(b, block0 + 2, 0xFFFF); }},
      {"huge count", [&](auto& b) { PutU16(b, table + 2 + 2, 0xFFFF); }},
      {"table cut before its terminator", [&](auto& b) { b.resize(zefaType + 8 + 12); }},
      {"table offset past the end", [&](auto& b) { PutU16(b, 0x40 + 0x24, 0xFFF0); }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = built.bytes;
    c.change(bytes);
    EXPECT_EQ(Find(bytes, "ZEFAFILE", "BLOCK0"), ResourceStatus::Damaged) << c.what;
    MemoryByteReader reader(bytes.data(), bytes.size());
    NeImage image;
    // Find reports Damaged for a bad header too, so this shows that the failure comes from the
    // resource table.
    ASSERT_EQ(ReadNeImage(reader, image), NeHeaderStatus::Ok) << c.what;
    std::vector<ResourceEntry> entries;
    EXPECT_EQ(ListNeResources(reader, image, entries), ResourceStatus::Damaged) << c.what;
    // Entries collected before the failure must still point inside the file.
    for (const ResourceEntry& entry : entries) {
      EXPECT_TRUE(SpanInside(entry.location.offset, entry.location.size, bytes.size())) << c.what;
    }
  }
}

TEST(NeDamageTest, EveryTruncationAndByteDamageStaysInside) {
  std::vector<TestResource> resources = SampleResources();
  resources[3].bytes.resize(50);  // keep the file small: it is parsed once per byte
  const BuiltNe built = BuildNe(resources, 4);
  // Statuses are not checked, since a changed byte may leave the file readable, hide a resource or
  // break the table; only reported spans matter. A failed ASSERT leaves the lambda, not the loops
  // that call it.
  auto check = [](const std::vector<std::uint8_t>& bytes) {
    MemoryByteReader reader(bytes.data(), bytes.size());
    NeImage image;
    if (ReadNeImage(reader, image) != NeHeaderStatus::Ok) return;
    for (const char* name : {"BLOCK0", "BLOCK1", "#7"}) {
      ResourceLocation location;
      if (FindNeResource(reader, image, "ZEFAFILE", name, location) == ResourceStatus::Ok) {
        ASSERT_TRUE(SpanInside(location.offset, location.size, bytes.size()));
      }
    }
    std::vector<ResourceEntry> entries;
    ListNeResources(reader, image, entries);
    for (const ResourceEntry& entry : entries) {
      ASSERT_TRUE(SpanInside(entry.location.offset, entry.location.size, bytes.size()));
    }
  };
  // The end is included, so the lengths run from an empty file to the whole one.
  for (std::size_t length = 0; length <= built.bytes.size(); ++length) {
    check(std::vector<std::uint8_t>(built.bytes.begin(), built.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
  }
  for (std::size_t at = 0; at < built.bytes.size(); ++at) {
    std::vector<std::uint8_t> bytes = built.bytes;
    // In a high byte this makes counts and offsets huge, and turns a string id such as 0x0078 into
    // 0xFF78, which reads as a number.
    bytes[at] = 0xFF;
    check(bytes);
  }
}

}  // namespace
}  // namespace kovessa
