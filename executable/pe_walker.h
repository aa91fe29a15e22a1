// Walks a PE image (PE32 and PE32+) as it lies in the file, without loading it: the headers, the
// section table, the mapping of image addresses to file offsets, and the resource directory.
//
// The resource directory is found through data directory entry 2. It has three levels, type ->
// name -> language; types, names and languages are numbers or length-prefixed UTF-16LE strings,
// and every language entry points at a data entry (image address, size, code page). Every
// offset, size and count is checked against the file before it is used. The resource reader and
// the resource writer both read images through this walker: the reader to find and list
// resources, the writer to keep every resource it does not replace byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "executable/resource_reader.h"

namespace kovessa {

// Offsets of header fields, for code that patches them: from the COFF header, from the optional
// header (the same in PE32 and PE32+ up to the checksum), and from a section header.
constexpr std::uint32_t kPeCoffSectionCount = 2;
constexpr std::uint32_t kPeCoffSymbolTable = 8;
constexpr std::uint32_t kPeCoffOptionalSize = 16;
constexpr std::uint32_t kPeOptInitializedData = 8;
constexpr std::uint32_t kPeOptSectionAlignment = 32;
constexpr std::uint32_t kPeOptFileAlignment = 36;
constexpr std::uint32_t kPeOptImageSize = 56;
constexpr std::uint32_t kPeOptHeadersSize = 60;
constexpr std::uint32_t kPeOptChecksum = 64;
constexpr std::uint32_t kPeSectionHeaderSize = 40;
constexpr std::uint32_t kPeSecVirtualSize = 8;
constexpr std::uint32_t kPeSecVirtualAddress = 12;
constexpr std::uint32_t kPeSecRawSize = 16;
constexpr std::uint32_t kPeSecRawOffset = 20;
constexpr std::uint32_t kPeSecCharacteristics = 36;

// Data directory entries.
constexpr std::uint32_t kPeResourceDirectory = 2;
constexpr std::uint32_t kPeCertificateDirectory = 4;
constexpr std::uint32_t kPeDebugDirectory = 6;

// Little-endian values in memory.
inline std::uint16_t LoadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct PeSection {
  std::uint32_t virtualAddress = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
};

struct PeImage {
  bool pe32Plus = false;            // optional header magic 0x20B rather than 0x10B
  std::uint32_t resourceRva = 0;    // 0: the image has no resource directory
  std::uint32_t resourceSize = 0;
  std::vector<PeSection> sections;
  // Where the headers lie in the file.
  std::uint64_t coffHeader = 0;  // right behind "PE\0\0"
  std::uint64_t optionalHeader = 0;
  std::uint16_t optionalSize = 0;
  std::uint64_t dataDirectoryCountAt = 0;  // the count's offset from the optional header
  std::uint32_t dataDirectoryCount = 0;    // 0 when the optional header is too short to hold it
  std::uint64_t sectionTable = 0;
};

enum class PeHeaderStatus {
  Ok = 0,
  NotPe,    // no "MZ", or no "PE\0\0" at the offset that the DOS header names
  Damaged,  // the signature is there, but the headers run past the end or are of no known kind
};

// Reads the DOS, file and optional headers and the section table.
PeHeaderStatus ReadPeImage(ByteReader& file, PeImage& image);

// Whether the optional header holds data directory entry `index` (and counts it).
bool PeHasDataDirectory(const PeImage& image, std::uint32_t index);
// The file offset of data directory entry `index` (meaningful when PeHasDataDirectory).
std::uint64_t PeDataDirectoryAt(const PeImage& image, std::uint32_t index);

// Maps `length` bytes at image address `rva` to a file offset: they must lie wholly within one
// section's bytes in the file. False when no section holds them.
bool PeRvaToFileOffset(const PeImage& image, std::uint64_t fileSize, std::uint64_t rva,
                       std::uint64_t length, std::uint64_t& offset);

// One entry of a resource directory table, as stored.
struct PeDirectoryEntry {
  std::uint32_t idField = 0;      // high bit: offset of a string; else the number in the low 16 bits
  std::uint32_t targetField = 0;  // high bit: offset of a subdirectory; else offset of a data entry
  bool IsDirectory() const { return (targetField & 0x80000000u) != 0; }
  std::uint32_t Target() const { return targetField & ~0x80000000u; }
};

// The first 12 bytes of a table (characteristics, time stamp, version), kept as they are.
struct PeDirectoryHeader {
  std::uint8_t bytes[12] = {};
};

// A type, name or language as stored: a number, or UTF-16 code units.
struct PeResourceId {
  bool named = false;
  std::uint16_t number = 0;
  std::vector<std::uint16_t> text;
};

// A data entry: the resource's image address, size and code page, and where its bytes lie in
// the file.
struct PeDataEntry {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
  std::uint32_t codePage = 0;
  std::uint32_t reserved = 0;
  std::uint64_t fileOffset = 0;
};

// Reads the parts of the resource tree. Offsets inside the tree are relative to its root; every
// read maps through the section table and is checked against the file.
class PeResourceWalker {
 public:
  PeResourceWalker(ByteReader& file, const PeImage& image) : file_(file), image_(image), fileSize_(file.Size()) {}

  bool ReadDirectory(std::uint32_t offset, PeDirectoryHeader& header, std::vector<PeDirectoryEntry>& entries);
  bool ReadId(std::uint32_t idField, PeResourceId& id);
  bool ReadData(std::uint32_t offset, PeDataEntry& data);

 private:
  bool Map(std::uint32_t offset, std::uint64_t length, std::uint64_t& at) const;

  ByteReader& file_;
  const PeImage& image_;
  std::uint64_t fileSize_;
};

// The whole resource tree with its ids and data entries as stored.
struct PeResourceLeaf {
  PeResourceId language;
  PeDataEntry data;
};
struct PeResourceName {
  PeResourceId id;
  PeDirectoryHeader header;
  std::vector<PeResourceLeaf> leaves;
};
struct PeResourceType {
  PeResourceId id;
  PeDirectoryHeader header;
  std::vector<PeResourceName> names;
};
struct PeResourceTree {
  PeDirectoryHeader header;
  std::vector<PeResourceType> types;
};

// Reads the whole tree, in directory order. Each table is read once (a second reference to one,
// a loop or a shared subtree, is damage), and the entries and name strings read are bounded in
// number, so no tree keeps the walk busy or fills memory. Damaged parts are left out and make the
// result Damaged; the intact ones are read all the same. An image without resources is Ok and
// empty.
ResourceStatus ReadPeResourceTree(ByteReader& file, const PeImage& image, PeResourceTree& tree);

// The same walk without keeping the tree: each type is handed to `type` when its table has been
// read (with no names yet), each of its names to `name` (with no languages yet), and each
// language with its data entry to `leaf`, in directory order. Readers that keep only part of a
// large table (the blocks of a container) thus never hold all of it.
struct PeTreeVisitor {
  std::function<void(const PeDirectoryHeader& root)> root = [](const PeDirectoryHeader&) {};
  std::function<void(PeResourceType&& type)> type;
  std::function<void(PeResourceName&& name)> name;
  std::function<void(PeResourceLeaf&& leaf)> leaf;
};
ResourceStatus WalkPeResourceTree(ByteReader& file, const PeImage& image, const PeTreeVisitor& visit);

}  // namespace kovessa
