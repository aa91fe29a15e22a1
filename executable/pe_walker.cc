/*
 * Reads a PE file's headers into a PeImage, then uses that to find its way around the resource
 * tree. ReadPeImage must run first: PeRvaToFileOffset works from the sections it stores, and the
 * walker starts from its resourceRva. A tree offset passes through Map and PeRvaToFileOffset
 * before the bytes are read, so a bad one comes back as false. WalkPeResourceTree nests three
 * loops over the walker and hands what it finds to callbacks; ReadPeResourceTree is the same walk
 * with callbacks that store. One set of table offsets and two running totals span the levels of a
 * walk.
 */
#include "executable/pe_walker.h"

#include <algorithm>

namespace kovessa {

namespace {

constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::size_t kMaxTreeEntries = 1u << 18;  // entries read at all levels together
constexpr std::uint64_t kMaxNameUnits = 1u << 22;  // all type, name and language strings together

// The offsets of the tables read so far, to read each one once: a flat hash set of 4 bytes a
// table, so that a directory of many tables costs little memory.
class TableOffsets {
 public:
  // Adds `offset`; false when it was there already.
  bool Insert(std::uint32_t offset) {
    // Keeps the table at most half full, so the probe below always meets a free slot and ends.
    // With 64 slots the 33rd insert gives 66 > 64 and grows it to 128. The first insert grows from
    // nothing, so the mask is never taken from a size of 0.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    // Offsets come in with the high bit cleared, so adding 1 cannot wrap to the free mark.
    const std::uint32_t key = offset + 1;  // 0 marks a free slot
    // The mask replaces a modulo, which works only while the size is a power of two: 64, then
    // doubled.
    std::size_t at = Hash(key) & (slots_.size() - 1);
    while (slots_[at] != 0) {
      if (slots_[at] == key) return false;
      at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = key;
    ++count_;
    return true;
  }

 private:
  static std::size_t Hash(std::uint32_t key) { return static_cast<std::size_t>(key * 0x9E3779B1u) ^ (key >> 16); }
  void Grow() {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    // Insert counts the keys again as they are put back. The doubled table has room for them, so
    // these calls do not grow it again.
    count_ = 0;
    for (std::uint32_t key : old) {
      if (key != 0) Insert(key - 1);
    }
  }

  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace

PeHeaderStatus ReadPeImage(ByteReader& file, PeImage& image) {
  image = PeImage();
  std::uint32_t peOffset = 0;
  std::uint32_t signature = 0;
  if (!ReadDosHeader(file, peOffset) || !ReadU32At(file, peOffset, signature) || signature != 0x00004550) {
    return PeHeaderStatus::NotPe;
  }
  const std::uint64_t coff = static_cast<std::uint64_t>(peOffset) + 4;
  std::uint16_t sectionCount = 0;
  std::uint16_t optionalSize = 0;
  std::uint16_t magic = 0;
  // The magic is the first field of the optional header, which begins behind the 20-byte COFF
  // header, so a size under 2 cannot hold it.
  if (!ReadU16At(file, coff + kPeCoffSectionCount, sectionCount) ||
      !ReadU16At(file, coff + kPeCoffOptionalSize, optionalSize) || optionalSize < 2 ||
      !ReadU16At(file, coff + 20, magic)) {
    return PeHeaderStatus::Damaged;
  }
  const std::uint64_t optional = coff + 20;
  image.coffHeader = coff;
  image.optionalHeader = optional;
  image.optionalSize = optionalSize;
  if (magic == kMagicPe32) {
    image.dataDirectoryCountAt = 92;
  } else if (magic == kMagicPe32Plus) {
    // Wider image base and stack and heap sizes, less one dropped field, push the count 16 bytes
    // further back than in PE32.
    image.dataDirectoryCountAt = 108;
    image.pe32Plus = true;
  } else {
    return PeHeaderStatus::Damaged;
  }
  // Data directories that the optional header does not hold are absent, not damaged.
  if (optionalSize >= image.dataDirectoryCountAt + 4) {
    if (!ReadU32At(file, optional + image.dataDirectoryCountAt, image.dataDirectoryCount)) {
      return PeHeaderStatus::Damaged;
    }
  }
  // Needs the count and sizes set above. Without the entry resourceRva stays 0, which the walk
  // takes as no resources.
  if (PeHasDataDirectory(image, kPeResourceDirectory)) {
    const std::uint64_t entry = PeDataDirectoryAt(image, kPeResourceDirectory);
    if (!ReadU32At(file, entry, image.resourceRva) || !ReadU32At(file, entry + 4, image.resourceSize)) {
      return PeHeaderStatus::Damaged;
    }
  }
  // The section table follows the optional header by its declared size, not by the size usual for
  // its kind.
  const std::uint64_t table = optional + optionalSize;
  image.sectionTable = table;
  // Checked before the resize, so the sections allocated are backed by headers in the file: 3
  // sections need 120 bytes.
  if (!SpanInside(table, 40ull * sectionCount, file.Size())) return PeHeaderStatus::Damaged;
  image.sections.resize(sectionCount);
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t at = table + kPeSectionHeaderSize * static_cast<std::uint64_t>(i);
    PeSection& section = image.sections[i];
    if (!ReadU32At(file, at + kPeSecVirtualSize, section.virtualSize) ||
        !ReadU32At(file, at + kPeSecVirtualAddress, section.virtualAddress) ||
        !ReadU32At(file, at + kPeSecRawSize, section.rawSize) ||
        !ReadU32At(file, at + kPeSecRawOffset, section.rawOffset)) {
      return PeHeaderStatus::Damaged;
    }
  }
  return PeHeaderStatus::Ok;
}

// Both the stored count and the header's own size must cover the entry, as a count may claim more
// than fits. Entry 2 of a PE32 image needs 92 + 4 + 24 = 120 bytes of optional header.
bool PeHasDataDirectory(const PeImage& image, std::uint32_t index) {
  return image.dataDirectoryCount > index &&
         image.optionalSize >= image.dataDirectoryCountAt + 4 + 8ull * (index + 1);
}

std::uint64_t PeDataDirectoryAt(const PeImage& image, std::uint32_t index) {
  return image.optionalHeader + image.dataDirectoryCountAt + 4 + 8ull * index;
}

// Takes the first section whose file bytes hold the whole range. With a section at address 0x3000
// and raw offset 0x800, address 0x3010 maps to 0x810.
bool PeRvaToFileOffset(const PeImage& image, std::uint64_t fileSize, std::uint64_t rva, std::uint64_t length,
                       std::uint64_t& offset) {
  for (const PeSection& section : image.sections) {
    // The bytes of a section in the file: its raw data, cut to the virtual size when that is
    // smaller (the rest of the raw data is file alignment fill the loader does not map).
    std::uint64_t span = section.rawSize;
    if (section.virtualSize != 0 && section.virtualSize < span) span = section.virtualSize;
    // Must come before the subtraction, which would wrap for an address below the section.
    if (rva < section.virtualAddress) continue;
    const std::uint64_t into = rva - section.virtualAddress;
    // Goes on to later sections, since one that overlaps this one may hold the range. A section
    // that does hold it but runs past the file's end stops the search instead.
    if (!SpanInside(into, length, span)) continue;
    const std::uint64_t at = static_cast<std::uint64_t>(section.rawOffset) + into;
    if (!SpanInside(at, length, fileSize)) return false;
    offset = at;
    return true;
  }
  return false;
}

bool PeResourceWalker::Map(std::uint32_t offset, std::uint64_t length, std::uint64_t& at) const {
  // Widened before adding, so a large offset cannot wrap around to a low address.
  return PeRvaToFileOffset(image_, fileSize_, static_cast<std::uint64_t>(image_.resourceRva) + offset, length, at);
}

bool PeResourceWalker::ReadDirectory(std::uint32_t offset, PeDirectoryHeader& header,
                                     std::vector<PeDirectoryEntry>& entries) {
  entries.clear();
  std::uint64_t at = 0;
  std::uint8_t head[16];
  if (!Map(offset, sizeof head, at) || !file_.Read(at, head, sizeof head)) return false;
  std::copy(head, head + sizeof header.bytes, header.bytes);
  // Named entries and numbered entries are counted apart but stored in one run. Two 16-bit counts
  // give at most 131070 entries, about 1 MB.
  const std::uint32_t count = static_cast<std::uint32_t>(LoadLe16(head + 12)) + LoadLe16(head + 14);
  // Maps again with the full length before allocating, so that the header and entries lie in one
  // section. 3 named and 5 numbered entries take 16 + 64 = 80 bytes.
  if (!Map(offset, 16 + 8ull * count, at)) return false;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(8ull * count));
  if (!file_.Read(at + 16, raw.data(), raw.size())) return false;
  entries.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    entries[i].idField = LoadLe32(&raw[8 * i]);
    entries[i].targetField = LoadLe32(&raw[8 * i + 4]);
  }
  return true;
}

// A field of 0x80000120 names a string at tree offset 0x120: a 16-bit count of units, then the
// units. A count of 0 gives an id that is named but has empty text.
bool PeResourceWalker::ReadId(std::uint32_t idField, PeResourceId& id) {
  id = PeResourceId();
  if ((idField & kHighBit) == 0) {
    id.number = static_cast<std::uint16_t>(idField & 0xFFFF);
    return true;
  }
  id.named = true;
  const std::uint32_t offset = idField & ~kHighBit;
  std::uint64_t at = 0;
  std::uint16_t units = 0;
  if (!Map(offset, 2, at) || !ReadU16At(file_, at, units)) return false;
  if (!Map(offset, 2 + 2ull * units, at)) return false;
  std::vector<std::uint8_t> bytes(2u * units);
  if (!file_.Read(at + 2, bytes.data(), bytes.size())) return false;
  id.text.resize(units);
  for (std::size_t i = 0; i < units; ++i) id.text[i] = LoadLe16(&bytes[2 * i]);
  return true;
}

bool PeResourceWalker::ReadData(std::uint32_t offset, PeDataEntry& data) {
  std::uint64_t at = 0;
  std::uint8_t entry[16];
  if (!Map(offset, sizeof entry, at) || !file_.Read(at, entry, sizeof entry)) return false;
  data.rva = LoadLe32(entry);
  data.size = LoadLe32(entry + 4);
  data.codePage = LoadLe32(entry + 8);
  data.reserved = LoadLe32(entry + 12);
  // The entry was found by its offset in the tree, but the address it holds is relative to the
  // image, so resourceRva must not be added here.
  return PeRvaToFileOffset(image_, fileSize_, data.rva, data.size, data.fileOffset);
}

ResourceStatus ReadPeResourceTree(ByteReader& file, const PeImage& image, PeResourceTree& tree) {
  tree = PeResourceTree();
  PeTreeVisitor visit;
  visit.root = [&tree](const PeDirectoryHeader& root) { tree.header = root; };
  visit.type = [&tree](PeResourceType&& type) { tree.types.push_back(std::move(type)); };
  // back() is valid because the walk reports a type before its names and a name before its leaves.
  visit.name = [&tree](PeResourceName&& name) { tree.types.back().names.push_back(std::move(name)); };
  visit.leaf = [&tree](PeResourceLeaf&& leaf) { tree.types.back().names.back().leaves.push_back(std::move(leaf)); };
  return WalkPeResourceTree(file, image, visit);
}

ResourceStatus WalkPeResourceTree(ByteReader& file, const PeImage& image, const PeTreeVisitor& visit) {
  if (image.resourceRva == 0) return ResourceStatus::Ok;
  PeResourceWalker walker(file, image);
  bool damaged = false;
  std::size_t visited = 0;
  std::uint64_t nameUnits = 0;
  TableOffsets seen;
  // The root counts as read, so an entry pointing back to offset 0 is refused as a loop.
  seen.Insert(0);
  // Reads the table an entry points to, once; false on damage or when the walk has read enough.
  auto enter = [&](const PeDirectoryEntry& entry, PeDirectoryHeader& header, std::vector<PeDirectoryEntry>& into) {
    // The offset is recorded before the read, so a table that fails to read is not tried again
    // through another entry.
    if (!entry.IsDirectory() || !seen.Insert(entry.Target()) ||
        !walker.ReadDirectory(entry.Target(), header, into)) {
      return false;
    }
    visited += into.size();
    return visited <= kMaxTreeEntries;
  };
  auto readId = [&](const PeDirectoryEntry& entry, PeResourceId& id) {
    if (!walker.ReadId(entry.idField, id)) return false;
    nameUnits += id.text.size();
    return nameUnits <= kMaxNameUnits;
  };

  std::vector<PeDirectoryEntry> types;
  PeDirectoryHeader rootHeader;
  if (!walker.ReadDirectory(0, rootHeader, types)) return ResourceStatus::Damaged;
  visit.root(rootHeader);
  visited = types.size();
  // Both buffers are refilled for each table entered. They must stay separate, as languages is
  // overwritten while names is still being looped over.
  std::vector<PeDirectoryEntry> names;
  std::vector<PeDirectoryEntry> languages;
  for (const PeDirectoryEntry& typeEntry : types) {
    if (visited > kMaxTreeEntries || nameUnits > kMaxNameUnits) return ResourceStatus::Damaged;
    PeResourceType type;
    if (!readId(typeEntry, type.id) || !enter(typeEntry, type.header, names)) {
      damaged = true;
      continue;
    }
    visit.type(std::move(type));
    for (const PeDirectoryEntry& nameEntry : names) {
      // Leaves only this loop; the totals never go down, so the check at the next type or after
      // the loops still reports the damage.
      if (visited > kMaxTreeEntries || nameUnits > kMaxNameUnits) break;
      PeResourceName name;
      if (!readId(nameEntry, name.id) || !enter(nameEntry, name.header, languages)) {
        damaged = true;
        continue;
      }
      visit.name(std::move(name));
      for (const PeDirectoryEntry& languageEntry : languages) {
        PeResourceLeaf leaf;
        // The third level must point at data, so a subdirectory here is damage. One bad language
        // is skipped and its siblings are still read.
        if (!readId(languageEntry, leaf.language) || languageEntry.IsDirectory() ||
            !walker.ReadData(languageEntry.Target(), leaf.data)) {
          damaged = true;
          continue;
        }
        visit.leaf(std::move(leaf));
      }
    }
  }
  if (visited > kMaxTreeEntries || nameUnits > kMaxNameUnits) return ResourceStatus::Damaged;
  return damaged ? ResourceStatus::Damaged : ResourceStatus::Ok;
}

}  // namespace kovessa
