#include "executable/pe_resources.h"

#include <set>

#include "text/utf8.h"

namespace kovessa {

namespace {

constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::size_t kMaxListedEntries = 1u << 18;  // entries read at all levels together

struct DirectoryEntry {
  std::uint32_t nameField = 0;  // high bit: offset of a string; else the number in the low 16 bits
  std::uint32_t dataField = 0;  // high bit: offset of a subdirectory; else offset of a data entry
};

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t unit = static_cast<std::uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const std::uint32_t next = static_cast<std::uint32_t>(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    AppendUtf8(out, unit);
  }
  return out;
}

// Reads the parts of the resource tree. Offsets inside the tree are relative to its root.
class ResourceTree {
 public:
  ResourceTree(ByteReader& file, const PeImage& image) : file_(file), image_(image), fileSize_(file.Size()) {}

  bool ReadDirectory(std::uint32_t offset, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    std::uint64_t at = 0;
    std::uint8_t header[16];
    if (!Map(offset, sizeof header, at) || !file_.Read(at, header, sizeof header)) return false;
    const std::uint32_t count = static_cast<std::uint32_t>(header[12] | (header[13] << 8)) +
                                static_cast<std::uint32_t>(header[14] | (header[15] << 8));
    const std::uint64_t length = 16 + 8ull * count;
    if (!Map(offset, length, at)) return false;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(8ull * count));
    if (!file_.Read(at + 16, raw.data(), raw.size())) return false;
    entries.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      entries[i].nameField = Le32(&raw[8 * i]);
      entries[i].dataField = Le32(&raw[8 * i + 4]);
    }
    return true;
  }

  bool ReadId(std::uint32_t nameField, ResourceId& id) {
    id = ResourceId();
    if ((nameField & kHighBit) == 0) {
      id.numeric = true;
      id.number = static_cast<std::uint16_t>(nameField & 0xFFFF);
      return true;
    }
    const std::uint32_t offset = nameField & ~kHighBit;
    std::uint64_t at = 0;
    std::uint16_t units = 0;
    if (!Map(offset, 2, at) || !ReadU16At(file_, at, units)) return false;
    if (!Map(offset, 2 + 2ull * units, at)) return false;
    std::vector<std::uint8_t> bytes(2u * units);
    if (!file_.Read(at + 2, bytes.data(), bytes.size())) return false;
    id.text = Utf16ToUtf8(bytes);
    return true;
  }

  bool ReadData(std::uint32_t offset, ResourceLocation& location) {
    std::uint64_t at = 0;
    std::uint8_t entry[8];
    if (!Map(offset, 16, at) || !file_.Read(at, entry, sizeof entry)) return false;
    const std::uint32_t rva = Le32(entry);
    const std::uint32_t size = Le32(entry + 4);
    if (!PeRvaToFileOffset(image_, fileSize_, rva, size, location.offset)) return false;
    location.size = size;
    return true;
  }

 private:
  bool Map(std::uint32_t offset, std::uint64_t length, std::uint64_t& at) const {
    return PeRvaToFileOffset(image_, fileSize_, static_cast<std::uint64_t>(image_.resourceRva) + offset, length,
                             at);
  }

  ByteReader& file_;
  const PeImage& image_;
  std::uint64_t fileSize_;
};

bool IsDirectory(const DirectoryEntry& entry) { return (entry.dataField & kHighBit) != 0; }
std::uint32_t Target(const DirectoryEntry& entry) { return entry.dataField & ~kHighBit; }

// Among `entries` from `from` on, the first whose id matches `query`; false when none does, or
// when it is no subdirectory. Sets `damaged` when an entry could not be judged.
bool FindSubdirectory(ResourceTree& tree, const std::vector<DirectoryEntry>& entries, const char* query,
                      std::size_t& from, bool& damaged) {
  for (; from < entries.size(); ++from) {
    ResourceId id;
    if (!tree.ReadId(entries[from].nameField, id)) {
      damaged = true;
      continue;
    }
    if (!ResourceIdMatches(id, query)) continue;
    if (!IsDirectory(entries[from])) {
      damaged = true;
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

PeHeaderStatus ReadPeImage(ByteReader& file, PeImage& image) {
  image = PeImage();
  std::uint16_t mz = 0;
  std::uint32_t peOffset = 0;
  std::uint32_t signature = 0;
  if (!ReadU16At(file, 0, mz) || mz != 0x5A4D || !ReadU32At(file, 0x3C, peOffset) ||
      !ReadU32At(file, peOffset, signature) || signature != 0x00004550) {
    return PeHeaderStatus::NotPe;
  }
  const std::uint64_t coff = static_cast<std::uint64_t>(peOffset) + 4;
  std::uint16_t sectionCount = 0;
  std::uint16_t optionalSize = 0;
  std::uint16_t magic = 0;
  if (!ReadU16At(file, coff + 2, sectionCount) || !ReadU16At(file, coff + 16, optionalSize) ||
      optionalSize < 2 || !ReadU16At(file, coff + 20, magic)) {
    return PeHeaderStatus::Damaged;
  }
  const std::uint64_t optional = coff + 20;
  std::uint64_t directoryCountAt = 0;
  if (magic == kMagicPe32) {
    directoryCountAt = 92;
  } else if (magic == kMagicPe32Plus) {
    directoryCountAt = 108;
    image.pe32Plus = true;
  } else {
    return PeHeaderStatus::Damaged;
  }
  // Data directories that the optional header does not hold are absent, not damaged.
  std::uint32_t directoryCount = 0;
  const std::uint64_t resourceEntryAt = directoryCountAt + 4 + 8 * kResourceDirectoryIndex;
  if (optionalSize >= directoryCountAt + 4) {
    if (!ReadU32At(file, optional + directoryCountAt, directoryCount)) return PeHeaderStatus::Damaged;
  }
  if (directoryCount > kResourceDirectoryIndex && optionalSize >= resourceEntryAt + 8) {
    if (!ReadU32At(file, optional + resourceEntryAt, image.resourceRva) ||
        !ReadU32At(file, optional + resourceEntryAt + 4, image.resourceSize)) {
      return PeHeaderStatus::Damaged;
    }
  }
  const std::uint64_t table = optional + optionalSize;
  if (!SpanInside(table, 40ull * sectionCount, file.Size())) return PeHeaderStatus::Damaged;
  image.sections.resize(sectionCount);
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t at = table + 40ull * i;
    PeSection& section = image.sections[i];
    if (!ReadU32At(file, at + 8, section.virtualSize) || !ReadU32At(file, at + 12, section.virtualAddress) ||
        !ReadU32At(file, at + 16, section.rawSize) || !ReadU32At(file, at + 20, section.rawOffset)) {
      return PeHeaderStatus::Damaged;
    }
  }
  return PeHeaderStatus::Ok;
}

bool PeRvaToFileOffset(const PeImage& image, std::uint64_t fileSize, std::uint64_t rva, std::uint64_t length,
                       std::uint64_t& offset) {
  for (const PeSection& section : image.sections) {
    // The bytes of a section in the file: its raw data, cut to the virtual size when that is
    // smaller (the rest of the raw data is file alignment fill the loader does not map).
    std::uint64_t span = section.rawSize;
    if (section.virtualSize != 0 && section.virtualSize < span) span = section.virtualSize;
    if (rva < section.virtualAddress) continue;
    const std::uint64_t into = rva - section.virtualAddress;
    if (!SpanInside(into, length, span)) continue;
    const std::uint64_t at = static_cast<std::uint64_t>(section.rawOffset) + into;
    if (!SpanInside(at, length, fileSize)) return false;
    offset = at;
    return true;
  }
  return false;
}

ResourceStatus FindPeResource(ByteReader& file, const PeImage& image, const char* type, const char* name,
                              ResourceLocation& location) {
  if (image.resourceRva == 0) return ResourceStatus::NotFound;
  ResourceTree tree(file, image);
  bool damaged = false;
  // Like the loader, take the first type and the first name that match: ids are unique in an
  // intact directory, and one path down keeps the work linear in the size of three directories.
  std::vector<DirectoryEntry> types;
  std::vector<DirectoryEntry> names;
  std::vector<DirectoryEntry> languages;
  std::size_t t = 0;
  std::size_t n = 0;
  if (!tree.ReadDirectory(0, types)) return ResourceStatus::Damaged;
  if (!FindSubdirectory(tree, types, type, t, damaged)) {
    return damaged ? ResourceStatus::Damaged : ResourceStatus::NotFound;
  }
  if (!tree.ReadDirectory(Target(types[t]), names)) return ResourceStatus::Damaged;
  if (!FindSubdirectory(tree, names, name, n, damaged)) {
    return damaged ? ResourceStatus::Damaged : ResourceStatus::NotFound;
  }
  if (!tree.ReadDirectory(Target(names[n]), languages)) return ResourceStatus::Damaged;
  for (const DirectoryEntry& language : languages) {
    if (!IsDirectory(language) && tree.ReadData(Target(language), location)) return ResourceStatus::Ok;
    damaged = true;
  }
  return damaged ? ResourceStatus::Damaged : ResourceStatus::NotFound;
}

ResourceStatus ListPeResources(ByteReader& file, const PeImage& image, std::vector<ResourceEntry>& entries) {
  entries.clear();
  if (image.resourceRva == 0) return ResourceStatus::Ok;
  ResourceTree tree(file, image);
  bool damaged = false;
  std::size_t visited = 0;
  // Each directory is read once: a second reference to one (a loop or a shared subtree) is damage.
  std::set<std::uint32_t> seen{0};
  auto enter = [&](const DirectoryEntry& entry, std::vector<DirectoryEntry>& into) {
    if (!IsDirectory(entry) || !seen.insert(Target(entry)).second || !tree.ReadDirectory(Target(entry), into)) {
      damaged = true;
      return false;
    }
    visited += into.size();
    return visited <= kMaxListedEntries;
  };

  std::vector<DirectoryEntry> types;
  if (!tree.ReadDirectory(0, types)) return ResourceStatus::Damaged;
  std::vector<DirectoryEntry> names;
  std::vector<DirectoryEntry> languages;
  for (const DirectoryEntry& typeEntry : types) {
    if (visited > kMaxListedEntries) return ResourceStatus::Damaged;
    ResourceEntry entry;
    if (!tree.ReadId(typeEntry.nameField, entry.type) || !enter(typeEntry, names)) {
      damaged = true;
      continue;
    }
    for (const DirectoryEntry& nameEntry : names) {
      if (visited > kMaxListedEntries) return ResourceStatus::Damaged;
      if (!tree.ReadId(nameEntry.nameField, entry.name) || !enter(nameEntry, languages)) {
        damaged = true;
        continue;
      }
      for (const DirectoryEntry& languageEntry : languages) {
        entry.language = static_cast<std::uint16_t>(languageEntry.nameField & 0xFFFF);
        if ((languageEntry.nameField & kHighBit) != 0 || IsDirectory(languageEntry) ||
            !tree.ReadData(Target(languageEntry), entry.location)) {
          damaged = true;
          continue;
        }
        entries.push_back(entry);
      }
    }
  }
  return damaged ? ResourceStatus::Damaged : ResourceStatus::Ok;
}

}  // namespace kovessa
