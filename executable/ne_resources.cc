/*
 * Locates the resource table through the DOS and NE headers, then answers lookups and listings by
 * walking it. ReadNeImage must fill the NeImage first; the other functions take a resourceTable of
 * 0 as no resources. Searching and listing share WalkTable, which checks that the name records lie
 * inside the file and leaves ids and locations to a callback. Nothing is cached, so each call
 * reads the table again. An unreadable id is noted as damage and the walk goes on, while a broken
 * table structure ends it.
 */
#include "executable/ne_resources.h"

#include <functional>

namespace kovessa {

namespace {

constexpr std::uint16_t kNumericId = 0x8000;
constexpr std::uint16_t kMaxAlignShift = 24;  // far beyond any real file; keeps the units in range
constexpr std::uint64_t kNameRecordSize = 12;

// The id is reset first, so nothing of an earlier record stays in it. A raw value of 0x8005 gives
// the number 5; 0x0040 gives the text whose length byte lies 0x40 bytes into the table.
bool ReadId(ByteReader& file, const NeImage& image, std::uint16_t raw, ResourceId& id) {
  id = ResourceId();
  if ((raw & kNumericId) != 0) {
    id.numeric = true;
    id.number = static_cast<std::uint16_t>(raw & ~kNumericId);
    return true;
  }
  const std::uint64_t at = image.resourceTable + raw;
  std::uint8_t length = 0;
  if (!ReadU8At(file, at, length)) return false;
  id.text.resize(length);
  return file.Read(at + 1, id.text.data(), length);
}

// One name record, decoded; false when the resource is not wholly inside the file.
bool ReadLocation(ByteReader& file, std::uint64_t record, std::uint16_t shift, ResourceLocation& location) {
  std::uint16_t offset = 0;
  std::uint16_t length = 0;
  if (!ReadU16At(file, record, offset) || !ReadU16At(file, record + 2, length)) return false;
  // Widened before the shift, since the result outgrows 16 bits: 0x1234 with a shift of 4 is
  // 0x12340. With the shift capped at 24, both values stay below 2^40. They are stored before the
  // bounds check, so a caller may use the location only on true.
  location.offset = static_cast<std::uint64_t>(offset) << shift;
  location.size = static_cast<std::uint64_t>(length) << shift;
  return SpanInside(location.offset, location.size, file.Size());
}

// Stop makes WalkTable return true, so an early end is not mistaken for damage.
enum class Visit { Continue, Stop };

// Walks the type records and hands each name record (its file offset) to `visit`, with the type
// record's id and file offset. Returns false when the table is damaged.
using RecordVisitor = std::function<Visit(std::uint16_t typeRaw, std::uint64_t typeRecord, std::uint64_t record)>;
bool WalkTable(ByteReader& file, const NeImage& image, std::uint16_t& shift, const RecordVisitor& visit) {
  // The shift is the caller's variable and is set before the first visit: the visitors capture it
  // by reference and scale locations with it.
  if (!ReadU16At(file, image.resourceTable, shift) || shift > kMaxAlignShift) return false;
  std::uint64_t at = image.resourceTable + 2;
  // Every type record takes at least 8 bytes of the file, so the walk ends with the file.
  for (;;) {
    std::uint16_t typeRaw = 0;
    // The closing 0 must be readable too. A table cut off just before it is damaged, although its
    // records have been visited by then.
    if (!ReadU16At(file, at, typeRaw)) return false;
    if (typeRaw == 0) return true;
    std::uint16_t count = 0;
    if (!ReadU16At(file, at + 2, count)) return false;
    const std::uint64_t records = at + 8;
    // All name records of a type must fit before the first is visited, so a type cut off by the
    // end of the file yields none of them. With a count of 3 they take 36 bytes, and the next type
    // record begins 44 bytes after this one.
    if (!SpanInside(records, kNameRecordSize * count, file.Size())) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
      if (visit(typeRaw, at, records + kNameRecordSize * i) == Visit::Stop) return true;
    }
    at = records + kNameRecordSize * count;
  }
}

}  // namespace

NeHeaderStatus ReadNeImage(ByteReader& file, NeImage& image) {
  image = NeImage();
  std::uint32_t neOffset = 0;
  std::uint16_t signature = 0;
  // 0x454E is "NE" read as a little-endian word. The order of the tests matters: neOffset is set
  // by ReadDosHeader before it is used.
  if (!ReadDosHeader(file, neOffset) || !ReadU16At(file, neOffset, signature) || signature != 0x454E) {
    return NeHeaderStatus::NotNe;
  }
  std::uint16_t resourceOffset = 0;
  std::uint16_t residentNamesOffset = 0;
  if (!ReadU16At(file, static_cast<std::uint64_t>(neOffset) + 0x24, resourceOffset) ||
      !ReadU16At(file, static_cast<std::uint64_t>(neOffset) + 0x26, residentNamesOffset)) {
    return NeHeaderStatus::Damaged;
  }
  // A resource table that would begin where the resident names begin is empty: no resources.
  if (resourceOffset != 0 && resourceOffset != residentNamesOffset) {
    image.resourceTable = static_cast<std::uint64_t>(neOffset) + resourceOffset;
  }
  return NeHeaderStatus::Ok;
}

ResourceStatus FindNeResource(ByteReader& file, const NeImage& image, const char* type, const char* name,
                              ResourceLocation& location) {
  if (image.resourceTable == 0) return ResourceStatus::NotFound;
  bool damaged = false;
  bool found = false;
  std::uint16_t shift = 0;
  std::uint64_t judgedRecord = 0;  // the type record judged last (never 0: it follows the header)
  bool typeMatches = false;
  const bool intact = WalkTable(file, image, shift, [&](std::uint16_t typeRaw, std::uint64_t typeRecord,
                                                        std::uint64_t record) {
    // The verdict on a type holds for all its name records, so a type string is read once per type
    // record and not once per name.
    if (typeRecord != judgedRecord) {
      judgedRecord = typeRecord;
      ResourceId typeId;
      const bool readable = ReadId(file, image, typeRaw, typeId);
      // An unreadable type might be the one asked for, so a miss must then be reported as Damaged,
      // not NotFound.
      if (!readable) damaged = true;
      typeMatches = readable && ResourceIdMatches(typeId, type);
    }
    if (!typeMatches) return Visit::Continue;
    std::uint16_t nameRaw = 0;
    ResourceId nameId;
    if (!ReadU16At(file, record + 6, nameRaw) || !ReadId(file, image, nameRaw, nameId)) {
      damaged = true;
      return Visit::Continue;
    }
    if (!ResourceIdMatches(nameId, name)) return Visit::Continue;
    if (!ReadLocation(file, record, shift, location)) {
      damaged = true;
      // The first match decides: a later resource with the same type and name does not stand in
      // for one whose data lies outside the file.
      return Visit::Stop;
    }
    found = true;
    return Visit::Stop;
  });
  // A resource that was found counts as Ok even if damaged records came before it.
  if (found) return ResourceStatus::Ok;
  return (damaged || !intact) ? ResourceStatus::Damaged : ResourceStatus::NotFound;
}

ResourceStatus ListNeResources(ByteReader& file, const NeImage& image, std::vector<ResourceEntry>& entries) {
  entries.clear();
  return ListNeResources(file, image, [&entries](const ResourceEntry& entry) { entries.push_back(entry); });
}

ResourceStatus ListNeResources(ByteReader& file, const NeImage& image, const ResourceVisitor& visit) {
  // Having no table is a complete, empty listing, whereas a lookup answers NotFound.
  if (image.resourceTable == 0) return ResourceStatus::Ok;
  bool damaged = false;
  std::uint16_t shift = 0;
  const bool intact = WalkTable(file, image, shift, [&](std::uint16_t typeRaw, std::uint64_t,
                                                        std::uint64_t record) {
    ResourceEntry entry;
    std::uint16_t nameRaw = 0;
    if (!ReadId(file, image, typeRaw, entry.type) || !ReadU16At(file, record + 6, nameRaw) ||
        !ReadId(file, image, nameRaw, entry.name) || !ReadLocation(file, record, shift, entry.location)) {
      damaged = true;
      return Visit::Continue;
    }
    visit(entry);
    return Visit::Continue;
  });
  return (damaged || !intact) ? ResourceStatus::Damaged : ResourceStatus::Ok;
}

}  // namespace kovessa
