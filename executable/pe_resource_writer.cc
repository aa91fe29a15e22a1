#include "executable/pe_resource_writer.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace kovessa {

namespace {

constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kMaxSections = 96;
constexpr std::uint32_t kMaxHeaderBytes = 1u << 20;  // headers are read into memory whole
constexpr std::size_t kMaxResourceEntries = 1u << 18;
constexpr std::uint64_t kMaxNameUnits = 1u << 22;  // all type, name and language strings together
constexpr std::size_t kCopyChunk = 64 * 1024;
constexpr std::uint32_t kDataAlignment = 8;
constexpr const char kBlockType[] = "ZEFAFILE";
constexpr const char kOldSectionName[8] = {'.', 'o', 'l', 'd', 'r', 's', 'r', 'c'};
constexpr const char kSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};

// Field offsets in the headers.
constexpr std::uint32_t kCoffSections = 2;
constexpr std::uint32_t kCoffSymbolTable = 8;
constexpr std::uint32_t kCoffOptionalSize = 16;
constexpr std::uint32_t kOptInitializedData = 8;
constexpr std::uint32_t kOptSectionAlignment = 32;
constexpr std::uint32_t kOptFileAlignment = 36;
constexpr std::uint32_t kOptImageSize = 56;
constexpr std::uint32_t kOptHeadersSize = 60;
constexpr std::uint32_t kOptChecksum = 64;
constexpr std::uint32_t kSecVirtualSize = 8;
constexpr std::uint32_t kSecVirtualAddress = 12;
constexpr std::uint32_t kSecRawSize = 16;
constexpr std::uint32_t kSecRawOffset = 20;
constexpr std::uint32_t kSecCharacteristics = 36;

std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void Set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }
bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A type, name or language of the tree as stored: a number or UTF-16 code units.
struct RawId {
  bool named = false;
  std::uint16_t number = 0;
  std::vector<std::uint16_t> text;
};

std::uint16_t UpperUnit(std::uint16_t u) { return (u >= 'a' && u <= 'z') ? static_cast<std::uint16_t>(u - 32) : u; }

// Resource compiler order: names before numbers; names by their capitals (compilers store names
// in capitals, and the loader searches them that way), then by their exact units; numbers
// ascending.
bool IdLess(const RawId& a, const RawId& b) {
  if (a.named != b.named) return a.named;
  if (!a.named) return a.number < b.number;
  const std::size_t n = std::min(a.text.size(), b.text.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t x = UpperUnit(a.text[i]);
    const std::uint16_t y = UpperUnit(b.text[i]);
    if (x != y) return x < y;
  }
  if (a.text.size() != b.text.size()) return a.text.size() < b.text.size();
  return a.text < b.text;
}

bool IdIs(const RawId& id, const char* ascii) {
  const std::size_t length = std::strlen(ascii);
  if (!id.named || id.text.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (UpperUnit(id.text[i]) != static_cast<std::uint16_t>(ascii[i])) return false;
  }
  return true;
}

RawId NamedId(const std::string& ascii) {
  RawId id;
  id.named = true;
  for (char c : ascii) id.text.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(c)));
  return id;
}

struct DirectoryHeader {
  std::uint8_t bytes[12] = {};  // characteristics, time stamp, major and minor version
};

struct Leaf {
  RawId language;
  std::uint32_t codePage = 0;
  std::uint32_t reserved = 0;
  std::uint32_t size = 0;
  std::uint64_t fileOffset = 0;  // kept resources: where the bytes lie in the stub
  bool isBlock = false;
  std::uint32_t block = 0;       // new resources: the block number
  std::uint32_t dataOffset = 0;  // in the new section
};

struct NameNode {
  RawId id;
  DirectoryHeader header;
  std::vector<Leaf> leaves;
};

struct TypeNode {
  RawId id;
  DirectoryHeader header;
  std::vector<NameNode> names;
};

struct Section {
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
};

// Reads the resource tree with raw ids; offsets are relative to the root.
class TreeReader {
 public:
  TreeReader(ByteReader& file, const std::vector<Section>& sections, std::uint32_t root)
      : file_(file), sections_(sections), root_(root) {}

  bool Directory(std::uint32_t offset, DirectoryHeader& header,
                 std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
    entries.clear();
    if (!seen_.insert(offset).second) return false;  // a loop or a shared subtree
    std::uint64_t at = 0;
    std::uint8_t head[16];
    if (!Map(offset, 16, at) || !file_.Read(at, head, 16)) return false;
    std::memcpy(header.bytes, head, 12);
    const std::uint32_t count = static_cast<std::uint32_t>(head[12] | (head[13] << 8)) +
                                static_cast<std::uint32_t>(head[14] | (head[15] << 8));
    visited_ += count;
    if (visited_ > kMaxResourceEntries) return false;
    if (!Map(offset, 16 + 8ull * count, at)) return false;
    std::vector<std::uint8_t> raw(8u * count);
    if (count != 0 && !file_.Read(at + 16, raw.data(), raw.size())) return false;
    for (std::uint32_t i = 0; i < count; ++i) entries.emplace_back(Get32(raw, 8 * i), Get32(raw, 8 * i + 4));
    return true;
  }

  bool Id(std::uint32_t field, RawId& id) {
    id = RawId();
    if ((field & kHighBit) == 0) {
      id.number = static_cast<std::uint16_t>(field & 0xFFFF);
      return true;
    }
    id.named = true;
    std::uint64_t at = 0;
    std::uint16_t units = 0;
    const std::uint32_t offset = field & ~kHighBit;
    if (!Map(offset, 2, at) || !ReadU16At(file_, at, units) || !Map(offset, 2 + 2ull * units, at)) return false;
    nameUnits_ += units;
    if (nameUnits_ > kMaxNameUnits) return false;
    std::vector<std::uint8_t> bytes(2u * units);
    if (units != 0 && !file_.Read(at + 2, bytes.data(), bytes.size())) return false;
    for (std::size_t i = 0; i < units; ++i) id.text.push_back(Get16(bytes, 2 * i));
    return true;
  }

  bool Data(std::uint32_t offset, Leaf& leaf) {
    std::uint64_t at = 0;
    std::vector<std::uint8_t> entry(16);
    if (!Map(offset, 16, at) || !file_.Read(at, entry.data(), 16)) return false;
    leaf.size = Get32(entry, 4);
    leaf.codePage = Get32(entry, 8);
    leaf.reserved = Get32(entry, 12);
    return RvaToFile(Get32(entry, 0), leaf.size, leaf.fileOffset);
  }

  bool RvaToFile(std::uint64_t rva, std::uint64_t length, std::uint64_t& offset) const {
    for (const Section& s : sections_) {
      std::uint64_t span = s.rawSize;
      if (s.virtualSize != 0 && s.virtualSize < span) span = s.virtualSize;
      if (rva < s.virtualAddress) continue;
      const std::uint64_t into = rva - s.virtualAddress;
      if (!SpanInside(into, length, span)) continue;
      offset = static_cast<std::uint64_t>(s.rawOffset) + into;
      return SpanInside(offset, length, file_.Size());
    }
    return false;
  }

 private:
  bool Map(std::uint32_t offset, std::uint64_t length, std::uint64_t& at) const {
    return RvaToFile(static_cast<std::uint64_t>(root_) + offset, length, at);
  }

  ByteReader& file_;
  const std::vector<Section>& sections_;
  std::uint32_t root_;
  std::set<std::uint32_t> seen_;
  std::size_t visited_ = 0;
  std::uint64_t nameUnits_ = 0;
};

// Sequential output with the checksum kept on the way.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  bool Put(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return true;
    checksum_.Add(data, size);
    out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out_);
  }
  bool Zeros(std::uint64_t count) {
    static const std::uint8_t zeros[4096] = {};
    while (count > 0) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
      if (!Put(zeros, piece)) return false;
      count -= piece;
    }
    return true;
  }
  std::uint64_t position() const { return checksum_.length(); }
  const PeChecksum& checksum() const { return checksum_; }
  std::ostream& stream() { return out_; }

 private:
  std::ostream& out_;
  PeChecksum checksum_;
};

}  // namespace

struct PeResourceRewriter::State {
  ByteReader* stub = nullptr;
  std::uint64_t stubSize = 0;
  std::vector<std::uint8_t> headers;  // [0, SizeOfHeaders) of the stub
  std::uint32_t coff = 0;
  std::uint32_t optional = 0;
  std::uint32_t dataDirectories = 0;  // file offset of data directory entry 0
  std::uint32_t sectionTable = 0;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::vector<Section> sections;
  std::size_t resourceSection = 0;  // index into sections
  bool inPlace = false;
  bool zeroOldSection = false;
  // Bytes behind the last section's data (a COFF symbol table, say): they follow the new
  // section when it is appended, and the symbol table pointer moves with them.
  std::uint64_t overlayStart = 0;
  bool moveOverlay = false;

  DirectoryHeader rootHeader;
  DirectoryHeader blockTypeHeader;
  std::vector<TypeNode> kept;  // every type but "ZEFAFILE"
  RawId blockLanguage;
  std::uint32_t blockCodePage = 0;

  // Writing.
  std::unique_ptr<Output> out;
  std::streampos base = 0;  // where the image starts in the stream
  std::vector<std::uint32_t> blockSizes;
  std::size_t currentBlock = 0;
  std::uint32_t writtenInBlock = 0;
  std::uint64_t newRawOffset = 0;
  std::uint64_t sectionEnd = 0;  // unpadded size of the new section's contents
  bool failed = false;
};

PeResourceRewriter::PeResourceRewriter() : state_(std::make_unique<State>()) {}
PeResourceRewriter::~PeResourceRewriter() = default;

bool PeResourceRewriter::RebuildsInPlace() const { return state_->inPlace; }
std::uint16_t PeResourceRewriter::BlockLanguage() const { return state_->blockLanguage.number; }

StubStatus PeResourceRewriter::Open(ByteReader& stub, std::string& message) {
  State& s = *state_;
  s = State();
  s.stub = &stub;
  s.stubSize = stub.Size();

  std::uint16_t mz = 0;
  std::uint32_t peOffset = 0;
  std::uint32_t signature = 0;
  if (!ReadU16At(stub, 0, mz) || mz != 0x5A4D || !ReadU32At(stub, 0x3C, peOffset) ||
      !ReadU32At(stub, peOffset, signature) || signature != 0x00004550) {
    message = "not a Windows PE executable";
    return StubStatus::NotPe;
  }
  auto damaged = [&](const char* what) {
    message = std::string("damaged PE executable: ") + what;
    return StubStatus::Damaged;
  };
  s.coff = peOffset + 4;
  s.optional = s.coff + 20;
  std::uint16_t optionalSize = 0;
  std::uint16_t magic = 0;
  std::uint32_t headersSize = 0;
  if (!ReadU16At(stub, s.coff + kCoffOptionalSize, optionalSize) || !ReadU16At(stub, s.optional, magic) ||
      !ReadU32At(stub, s.optional + kOptHeadersSize, headersSize)) {
    return damaged("its headers run past the end of the file");
  }
  std::uint32_t directoryCountAt = 0;
  if (magic == kMagicPe32) {
    directoryCountAt = 92;
  } else if (magic == kMagicPe32Plus) {
    directoryCountAt = 108;
  } else {
    return damaged("unknown optional header");
  }
  if (optionalSize < directoryCountAt + 4 || headersSize > kMaxHeaderBytes || headersSize > s.stubSize) {
    return damaged("its headers run past the end of the file");
  }
  s.headers.resize(headersSize);
  if (!stub.Read(0, s.headers.data(), headersSize)) return damaged("its headers cannot be read");
  const std::uint64_t optionalEnd = static_cast<std::uint64_t>(s.optional) + optionalSize;
  const std::uint16_t sectionCount = s.headers.size() >= s.coff + 4 ? Get16(s.headers, s.coff + kCoffSections) : 0;
  s.sectionTable = static_cast<std::uint32_t>(optionalEnd);
  const std::uint64_t tableEnd = optionalEnd + kSectionHeaderSize * static_cast<std::uint64_t>(sectionCount);
  if (tableEnd > headersSize) return damaged("the section table lies outside its headers");
  const std::uint32_t directoryCount = Get32(s.headers, s.optional + directoryCountAt);
  s.dataDirectories = s.optional + directoryCountAt + 4;
  if (directoryCount <= 2 || optionalSize < directoryCountAt + 4 + 8 * 3) {
    message = "the executable has no resource section";
    return StubStatus::NoResources;
  }
  const std::uint32_t resourceRva = Get32(s.headers, s.dataDirectories + 16);
  if (resourceRva == 0) {
    message = "the executable has no resource section";
    return StubStatus::NoResources;
  }
  if (directoryCount > 4 && optionalSize >= directoryCountAt + 4 + 8 * 5 &&
      Get32(s.headers, s.dataDirectories + 32 + 4) != 0) {
    message = "the executable is signed; its signature would not survive the rewrite (pack an unsigned"
              " stub and sign the result)";
    return StubStatus::Unsupported;
  }
  s.sectionAlignment = Get32(s.headers, s.optional + kOptSectionAlignment);
  s.fileAlignment = Get32(s.headers, s.optional + kOptFileAlignment);
  if (!IsPowerOfTwo(s.fileAlignment) || !IsPowerOfTwo(s.sectionAlignment) || s.fileAlignment > 0x10000 ||
      s.sectionAlignment < s.fileAlignment) {
    return damaged("its section or file alignment is not a power of two");
  }

  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::size_t at = s.sectionTable + kSectionHeaderSize * i;
    Section section;
    section.virtualSize = Get32(s.headers, at + kSecVirtualSize);
    section.virtualAddress = Get32(s.headers, at + kSecVirtualAddress);
    section.rawSize = Get32(s.headers, at + kSecRawSize);
    section.rawOffset = Get32(s.headers, at + kSecRawOffset);
    if (section.rawSize != 0 && !SpanInside(section.rawOffset, section.rawSize, s.stubSize)) {
      return damaged("a section's bytes lie outside the file");
    }
    s.sections.push_back(section);
  }
  // The loader wants sections in ascending, non-overlapping image addresses; a rebuilt section
  // placed behind the last one then cannot be shadowed by another.
  for (std::size_t i = 1; i < s.sections.size(); ++i) {
    const Section& before = s.sections[i - 1];
    const std::uint64_t extent = before.virtualSize != 0 ? before.virtualSize : before.rawSize;
    if (s.sections[i].virtualAddress < before.virtualAddress + extent) {
      return damaged("its sections overlap in the image");
    }
  }
  bool found = false;
  for (std::size_t i = 0; i < s.sections.size(); ++i) {
    const Section& section = s.sections[i];
    const std::uint64_t extent = std::max(section.virtualSize, section.rawSize);
    if (resourceRva >= section.virtualAddress && resourceRva - section.virtualAddress < extent) {
      s.resourceSection = i;
      found = true;
      break;
    }
  }
  if (!found) return damaged("no section holds its resource directory");

  // The tree: type -> name -> language -> data.
  TreeReader tree(stub, s.sections, resourceRva);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> types;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> names;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> languages;
  const char* treeDamage = "its resource directory points outside the file or into itself";
  if (!tree.Directory(0, s.rootHeader, types)) return damaged(treeDamage);
  bool languageChosen = false;
  for (const auto& [typeField, typeTarget] : types) {
    TypeNode type;
    if (!tree.Id(typeField, type.id) || (typeTarget & kHighBit) == 0 ||
        !tree.Directory(typeTarget & ~kHighBit, type.header, names)) {
      return damaged(treeDamage);
    }
    for (const auto& [nameField, nameTarget] : names) {
      NameNode name;
      if (!tree.Id(nameField, name.id) || (nameTarget & kHighBit) == 0 ||
          !tree.Directory(nameTarget & ~kHighBit, name.header, languages)) {
        return damaged(treeDamage);
      }
      for (const auto& [languageField, dataOffset] : languages) {
        Leaf leaf;
        if (!tree.Id(languageField, leaf.language) || (dataOffset & kHighBit) != 0 ||
            !tree.Data(dataOffset, leaf)) {
          return damaged(treeDamage);
        }
        name.leaves.push_back(std::move(leaf));
      }
      type.names.push_back(std::move(name));
    }
    if (IdIs(type.id, kBlockType)) {
      // The new blocks take the language and code page of the old "BLOCK0" (else of any old block).
      s.blockTypeHeader = type.header;
      for (const NameNode& name : type.names) {
        if (name.leaves.empty()) continue;
        if (!languageChosen || IdIs(name.id, "BLOCK0")) {
          s.blockLanguage = name.leaves.front().language;
          s.blockCodePage = name.leaves.front().codePage;
        }
        languageChosen = true;
        if (IdIs(name.id, "BLOCK0")) break;
      }
      continue;
    }
    s.kept.push_back(std::move(type));
  }
  // Resources of an intact image do not share bytes, so together they fit in the file.
  std::uint64_t keptBytes = 0;
  for (const TypeNode& type : s.kept) {
    for (const NameNode& name : type.names) {
      for (const Leaf& leaf : name.leaves) keptBytes += leaf.size;
    }
  }
  if (keptBytes > s.stubSize) return damaged("its resources claim more bytes than the file holds");

  // Bytes behind the data of every section (an overlay): they can follow a rebuilt section only
  // when nothing but the symbol table pointer refers to them. Debug directory entries hold file
  // offsets too; when one points there, the overlay stays where it is.
  std::uint64_t rawEnd = headersSize;
  for (const Section& section : s.sections) {
    if (section.rawSize != 0) {
      rawEnd = std::max<std::uint64_t>(rawEnd, static_cast<std::uint64_t>(section.rawOffset) + section.rawSize);
    }
  }
  s.overlayStart = rawEnd;
  s.moveOverlay = rawEnd < s.stubSize;
  if (s.moveOverlay && directoryCount > 6 && optionalSize >= directoryCountAt + 4 + 8 * 7) {
    const std::uint32_t debugRva = Get32(s.headers, s.dataDirectories + 48);
    const std::uint32_t debugSize = Get32(s.headers, s.dataDirectories + 52);
    std::uint64_t at = 0;
    if (debugRva != 0 && debugSize != 0) {
      const std::uint32_t entries = std::min<std::uint32_t>(debugSize / 28, 4096);
      if (!tree.RvaToFile(debugRva, 28ull * entries, at)) {
        s.moveOverlay = false;
      } else {
        for (std::uint32_t i = 0; i < entries && s.moveOverlay; ++i) {
          std::uint32_t pointer = 0;
          if (!ReadU32At(stub, at + 28ull * i + 24, pointer) || pointer >= rawEnd) s.moveOverlay = false;
        }
      }
    }
  }

  // Where the new section goes: in place when the resource section is the last one.
  const Section& resource = s.sections[s.resourceSection];
  const std::uint64_t resourceEnd = static_cast<std::uint64_t>(resource.rawOffset) + resource.rawSize;
  bool last = resource.virtualAddress == resourceRva && resource.rawSize != 0 && resourceEnd == rawEnd &&
              (rawEnd == s.stubSize || s.moveOverlay);
  for (std::size_t i = 0; i < s.sections.size() && last; ++i) {
    if (i == s.resourceSection) continue;
    const Section& other = s.sections[i];
    if (other.virtualAddress >= resource.virtualAddress) last = false;
    if (other.rawSize != 0 && static_cast<std::uint64_t>(other.rawOffset) + other.rawSize > resource.rawOffset) {
      last = false;
    }
  }
  const std::uint32_t symbolTable = Get32(s.headers, s.coff + kCoffSymbolTable);
  if (symbolTable != 0 && symbolTable >= resource.rawOffset && symbolTable < rawEnd) last = false;
  s.inPlace = last;
  if (!s.inPlace) {
    if (sectionCount + 1u > kMaxSections) {
      message = "the executable already has the largest number of sections";
      return StubStatus::Unsupported;
    }
    // The new header goes behind the last one, into bytes that must be unused.
    std::uint64_t firstRaw = headersSize;
    for (const Section& section : s.sections) {
      if (section.rawSize != 0) firstRaw = std::min<std::uint64_t>(firstRaw, section.rawOffset);
    }
    bool room = tableEnd + kSectionHeaderSize <= firstRaw;
    for (std::uint64_t i = tableEnd; room && i < tableEnd + kSectionHeaderSize; ++i) room = s.headers[i] == 0;
    if (!room) {
      message = "the executable's headers have no room for another section header";
      return StubStatus::Unsupported;
    }
    // Zeroing is only right when the whole section is the resource tree and its data.
    s.zeroOldSection = resource.virtualAddress == resourceRva;
  }
  return StubStatus::Ok;
}

bool PeResourceRewriter::Begin(std::ostream& stream, const std::vector<std::uint32_t>& blockSizes,
                               std::string& message) {
  State& s = *state_;
  if (s.stub == nullptr || blockSizes.empty()) {
    message = "nothing to write";
    return false;
  }
  s.blockSizes = blockSizes;
  s.currentBlock = 0;
  s.writtenInBlock = 0;
  s.failed = false;

  // The new tree: the kept types and the new block type, each level in compiler order.
  std::vector<TypeNode> types = s.kept;
  TypeNode blockType;
  blockType.id = NamedId(kBlockType);
  blockType.header = s.blockTypeHeader;
  for (std::uint32_t i = 0; i < blockSizes.size(); ++i) {
    NameNode name;
    name.id = NamedId("BLOCK" + std::to_string(i));
    Leaf leaf;
    leaf.language = s.blockLanguage;
    leaf.codePage = s.blockCodePage;
    leaf.size = blockSizes[i];
    leaf.isBlock = true;
    leaf.block = i;
    name.leaves.push_back(leaf);
    blockType.names.push_back(std::move(name));
  }
  types.push_back(std::move(blockType));
  auto byId = [](const auto& a, const auto& b) { return IdLess(a.id, b.id); };
  std::stable_sort(types.begin(), types.end(), byId);
  for (TypeNode& type : types) {
    std::stable_sort(type.names.begin(), type.names.end(), byId);
    for (NameNode& name : type.names) {
      std::stable_sort(name.leaves.begin(), name.leaves.end(),
                       [](const Leaf& a, const Leaf& b) { return IdLess(a.language, b.language); });
    }
  }

  // Layout: directory tables (root, then every type's, then every name's), name strings, data
  // entries, then the data: kept resources first, the new blocks last, each on 8 bytes.
  std::uint64_t size = 16 + 8ull * types.size();
  std::uint64_t strings = 0;
  std::uint64_t leafCount = 0;
  auto stringSize = [](const RawId& id) { return id.named ? 2 + 2ull * id.text.size() : 0; };
  for (const TypeNode& type : types) {
    size += 16 + 8ull * type.names.size();
    strings += stringSize(type.id);
    for (const NameNode& name : type.names) {
      size += 16 + 8ull * name.leaves.size();
      strings += stringSize(name.id);
      for (const Leaf& leaf : name.leaves) strings += stringSize(leaf.language);
      leafCount += name.leaves.size();
    }
  }
  const std::uint64_t stringsAt = size;
  const std::uint64_t entriesAt = AlignUp(stringsAt + strings, 4);
  const std::uint64_t dataAt = AlignUp(entriesAt + 16 * leafCount, kDataAlignment);
  if (dataAt >= kHighBit) {
    message = "the resource directory would be too large";
    return false;
  }
  std::uint64_t end = dataAt;
  for (TypeNode& type : types) {
    for (NameNode& name : type.names) {
      for (Leaf& leaf : name.leaves) {
        if (leaf.isBlock) continue;
        leaf.dataOffset = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, 0xFFFFFFFFu));
        end = AlignUp(end + leaf.size, kDataAlignment);
      }
    }
  }
  std::vector<std::uint64_t> blockOffsets;
  for (std::uint32_t blockSize : blockSizes) {
    blockOffsets.push_back(end);
    end = AlignUp(end + blockSize, kDataAlignment);
  }
  for (TypeNode& type : types) {
    for (NameNode& name : type.names) {
      for (Leaf& leaf : name.leaves) {
        if (leaf.isBlock) leaf.dataOffset = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockOffsets[leaf.block], 0xFFFFFFFFu));
      }
    }
  }
  s.sectionEnd = end;

  // Where the section lies, and whether the image still fits its 32-bit fields.
  const Section& old = s.sections[s.resourceSection];
  std::uint64_t virtualAddress = 0;
  if (s.inPlace) {
    virtualAddress = old.virtualAddress;
    s.newRawOffset = old.rawOffset;
  } else {
    std::uint64_t imageEnd = 0;
    for (const Section& section : s.sections) {
      const std::uint64_t extent = section.virtualSize != 0 ? section.virtualSize : section.rawSize;
      imageEnd = std::max(imageEnd, static_cast<std::uint64_t>(section.virtualAddress) + extent);
    }
    virtualAddress = AlignUp(imageEnd, s.sectionAlignment);
    s.newRawOffset = AlignUp(s.moveOverlay ? s.overlayStart : s.stubSize, s.fileAlignment);
  }
  const std::uint64_t rawSize = AlignUp(end, s.fileAlignment);
  const std::uint64_t imageSize = AlignUp(virtualAddress + end, s.sectionAlignment);
  const std::uint64_t overlaySize = s.moveOverlay ? s.stubSize - s.overlayStart : 0;
  if (imageSize > 0xFFFFFFFFu || s.newRawOffset + rawSize + overlaySize > 0xFFFFFFFFu) {
    message = "the executable would be larger than 4 GiB, more than the format allows";
    return false;
  }
  const auto va = static_cast<std::uint32_t>(virtualAddress);

  // The section's first bytes: tables, strings and data entries.
  std::vector<std::uint8_t> front(static_cast<std::size_t>(dataAt), 0);
  std::uint64_t nextDirectory = 0;
  std::uint64_t nextString = stringsAt;
  std::uint64_t nextEntry = entriesAt;
  auto idField = [&](const RawId& id) -> std::uint32_t {
    if (!id.named) return id.number;
    const auto at = static_cast<std::uint32_t>(nextString);
    Set16(front, at, static_cast<std::uint16_t>(id.text.size()));
    for (std::size_t i = 0; i < id.text.size(); ++i) Set16(front, at + 2 + 2 * i, id.text[i]);
    nextString += 2 + 2ull * id.text.size();
    return kHighBit | at;
  };
  auto directory = [&](const DirectoryHeader& header, std::size_t named, std::size_t numbered) {
    const auto at = static_cast<std::uint32_t>(nextDirectory);
    std::memcpy(&front[at], header.bytes, 12);
    Set16(front, at + 12, static_cast<std::uint16_t>(named));
    Set16(front, at + 14, static_cast<std::uint16_t>(numbered));
    nextDirectory += 16 + 8ull * (named + numbered);
    return at;
  };
  auto counts = [](const auto& items, auto idOf) {
    std::size_t named = 0;
    for (const auto& item : items) named += idOf(item).named ? 1 : 0;
    return std::make_pair(named, items.size() - named);
  };
  auto typeId = [](const TypeNode& t) -> const RawId& { return t.id; };
  auto nameId = [](const NameNode& n) -> const RawId& { return n.id; };
  auto languageId = [](const Leaf& l) -> const RawId& { return l.language; };
  if (types.size() > 0xFFFF) {
    message = "too many resource types";
    return false;
  }
  for (const TypeNode& type : types) {
    if (type.names.size() > 0xFFFF) {
      message = "too many resources of one type";
      return false;
    }
  }

  // Breadth first: the root, then each type's table, then each name's table.
  const auto [rootNamed, rootNumbered] = counts(types, typeId);
  const std::uint32_t root = directory(s.rootHeader, rootNamed, rootNumbered);
  std::vector<std::uint32_t> typeTables;
  for (const TypeNode& type : types) {
    const auto [named, numbered] = counts(type.names, nameId);
    typeTables.push_back(directory(type.header, named, numbered));
  }
  std::vector<std::vector<std::uint32_t>> nameTables(types.size());
  for (std::size_t t = 0; t < types.size(); ++t) {
    for (const NameNode& name : types[t].names) {
      const auto [named, numbered] = counts(name.leaves, languageId);
      nameTables[t].push_back(directory(name.header, named, numbered));
    }
  }
  for (std::size_t t = 0; t < types.size(); ++t) {
    const std::uint32_t at = root + 16 + 8 * static_cast<std::uint32_t>(t);
    Set32(front, at, idField(types[t].id));
    Set32(front, at + 4, kHighBit | typeTables[t]);
    for (std::size_t n = 0; n < types[t].names.size(); ++n) {
      const NameNode& name = types[t].names[n];
      const std::uint32_t nameAt = typeTables[t] + 16 + 8 * static_cast<std::uint32_t>(n);
      Set32(front, nameAt, idField(name.id));
      Set32(front, nameAt + 4, kHighBit | nameTables[t][n]);
      for (std::size_t l = 0; l < name.leaves.size(); ++l) {
        const Leaf& leaf = name.leaves[l];
        const std::uint32_t leafAt = nameTables[t][n] + 16 + 8 * static_cast<std::uint32_t>(l);
        Set32(front, leafAt, idField(leaf.language));
        const auto entry = static_cast<std::uint32_t>(nextEntry);
        Set32(front, leafAt + 4, entry);
        Set32(front, entry, va + leaf.dataOffset);
        Set32(front, entry + 4, leaf.size);
        Set32(front, entry + 8, leaf.codePage);
        Set32(front, entry + 12, leaf.reserved);
        nextEntry += 16;
      }
    }
  }

  // The patched headers.
  std::vector<std::uint8_t> headers = s.headers;
  std::size_t sectionHeader = s.sectionTable + kSectionHeaderSize * s.resourceSection;
  std::uint32_t initialized = Get32(headers, s.optional + kOptInitializedData);
  if (s.inPlace) {
    initialized = initialized - std::min(initialized, old.rawSize) + static_cast<std::uint32_t>(rawSize);
  } else {
    std::memcpy(&headers[sectionHeader], kOldSectionName, 8);
    const std::uint32_t characteristics = Get32(headers, sectionHeader + kSecCharacteristics);
    const std::uint16_t count = Get16(headers, s.coff + kCoffSections);
    Set16(headers, s.coff + kCoffSections, static_cast<std::uint16_t>(count + 1));
    sectionHeader = s.sectionTable + kSectionHeaderSize * count;
    std::memcpy(&headers[sectionHeader], kSectionName, 8);
    Set32(headers, sectionHeader + kSecRawOffset, static_cast<std::uint32_t>(s.newRawOffset));
    Set32(headers, sectionHeader + kSecVirtualAddress, va);
    Set32(headers, sectionHeader + kSecCharacteristics, characteristics);
    initialized += static_cast<std::uint32_t>(rawSize);
  }
  Set32(headers, sectionHeader + kSecVirtualSize, static_cast<std::uint32_t>(end));
  Set32(headers, sectionHeader + kSecRawSize, static_cast<std::uint32_t>(rawSize));
  Set32(headers, s.optional + kOptInitializedData, initialized);
  Set32(headers, s.optional + kOptImageSize, static_cast<std::uint32_t>(imageSize));
  Set32(headers, s.optional + kOptChecksum, 0);
  if (s.moveOverlay) {
    const std::uint32_t symbols = Get32(headers, s.coff + kCoffSymbolTable);
    if (symbols >= s.overlayStart) {
      Set32(headers, s.coff + kCoffSymbolTable,
            static_cast<std::uint32_t>(symbols - s.overlayStart + s.newRawOffset + rawSize));
    }
  }
  Set32(headers, s.dataDirectories + 16, va);
  Set32(headers, s.dataDirectories + 20, static_cast<std::uint32_t>(end));

  // Everything before the new section: the headers, then the stub's bytes (the old resource
  // section zeroed when it is left behind).
  s.base = stream.tellp();
  s.out = std::make_unique<Output>(stream);
  Output& out = *s.out;
  auto fail = [&](const char* what) {
    message = what;
    s.failed = true;
    return false;
  };
  if (!out.Put(headers.data(), headers.size())) return fail("the output could not be written");
  const std::uint64_t copyEnd = s.inPlace ? old.rawOffset : s.moveOverlay ? s.overlayStart : s.stubSize;
  std::uint64_t zeroFrom = copyEnd;
  std::uint64_t zeroTo = copyEnd;
  if (s.zeroOldSection && old.rawSize != 0) {
    zeroFrom = std::max<std::uint64_t>(old.rawOffset, headers.size());
    zeroTo = std::max<std::uint64_t>(zeroFrom, static_cast<std::uint64_t>(old.rawOffset) + old.rawSize);
  }
  std::vector<std::uint8_t> chunk(kCopyChunk);
  auto copy = [&](std::uint64_t from, std::uint64_t to) {
    while (from < to) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, chunk.size()));
      if (!s.stub->Read(from, chunk.data(), piece)) return fail("the stub could not be read");
      if (!out.Put(chunk.data(), piece)) return fail("the output could not be written");
      from += piece;
    }
    return true;
  };
  // The stub's bytes [from, to), with [zeroFrom, zeroTo) written as zeros.
  auto copyZeroing = [&](std::uint64_t from, std::uint64_t to) {
    const std::uint64_t zeroStart = std::clamp(zeroFrom, from, to);
    const std::uint64_t zeroEnd = std::clamp(zeroTo, zeroStart, to);
    if (!copy(from, zeroStart)) return false;
    if (!out.Zeros(zeroEnd - zeroStart)) return fail("the output could not be written");
    return copy(zeroEnd, to);
  };
  if (headers.size() < copyEnd && !copyZeroing(headers.size(), copyEnd)) return false;
  if (out.position() > s.newRawOffset || !out.Zeros(s.newRawOffset - out.position())) {
    return fail("the output could not be written");
  }

  // The section: its front, the kept resources' data, then the blocks follow through Write.
  if (!out.Put(front.data(), front.size())) return fail("the output could not be written");
  for (const TypeNode& type : types) {
    for (const NameNode& name : type.names) {
      for (const Leaf& leaf : name.leaves) {
        if (leaf.isBlock) continue;
        const std::uint64_t at = s.newRawOffset + leaf.dataOffset;
        if (!out.Zeros(at - out.position()) || !copy(leaf.fileOffset, leaf.fileOffset + leaf.size)) {
          return fail("the stub could not be read, or the output could not be written");
        }
      }
    }
  }
  if (!out.Zeros(s.newRawOffset + blockOffsets[0] - out.position())) return fail("the output could not be written");
  return true;
}

bool PeResourceRewriter::Write(const std::uint8_t* data, std::size_t size) {
  State& s = *state_;
  if (!s.out || s.failed) return false;
  while (size > 0) {
    if (s.currentBlock >= s.blockSizes.size()) {
      s.failed = true;
      return false;
    }
    const std::uint32_t room = s.blockSizes[s.currentBlock] - s.writtenInBlock;
    const std::size_t piece = std::min<std::size_t>(size, room);
    if (!s.out->Put(data, piece)) {
      s.failed = true;
      return false;
    }
    data += piece;
    size -= piece;
    s.writtenInBlock += static_cast<std::uint32_t>(piece);
    if (s.writtenInBlock == s.blockSizes[s.currentBlock]) {
      // Fill to the next block's 8-byte boundary.
      const std::uint64_t into = s.out->position() - s.newRawOffset;
      if (!s.out->Zeros(AlignUp(into, kDataAlignment) - into)) {
        s.failed = true;
        return false;
      }
      ++s.currentBlock;
      s.writtenInBlock = 0;
    }
  }
  return true;
}

bool PeResourceRewriter::Finish(std::string& message) {
  State& s = *state_;
  if (!s.out || s.failed) {
    if (message.empty()) message = "the output could not be written";
    return false;
  }
  // Blocks of size 0 at the end are complete without a byte.
  while (s.currentBlock < s.blockSizes.size() && s.blockSizes[s.currentBlock] == 0 && s.writtenInBlock == 0) {
    ++s.currentBlock;
  }
  if (s.currentBlock != s.blockSizes.size()) {
    message = "fewer block bytes arrived than announced";
    return false;
  }
  Output& out = *s.out;
  const std::uint64_t end = s.newRawOffset + AlignUp(s.sectionEnd, s.fileAlignment);
  if (out.position() > end || !out.Zeros(end - out.position())) {
    message = "the output could not be written";
    return false;
  }
  if (s.moveOverlay) {
    std::vector<std::uint8_t> chunk(kCopyChunk);
    for (std::uint64_t from = s.overlayStart; from < s.stubSize;) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(s.stubSize - from, chunk.size()));
      if (!s.stub->Read(from, chunk.data(), piece) || !out.Put(chunk.data(), piece)) {
        message = "the stub could not be read, or the output could not be written";
        return false;
      }
      from += piece;
    }
  }
  const std::uint32_t checksum = out.checksum().Value();
  std::ostream& stream = out.stream();
  stream.flush();
  const std::streampos resume = stream.tellp();
  stream.seekp(s.base + static_cast<std::streamoff>(s.optional + kOptChecksum));
  std::vector<std::uint8_t> field(4);
  Set32(field, 0, checksum);
  stream.write(reinterpret_cast<const char*>(field.data()), 4);
  stream.seekp(resume);
  stream.flush();
  if (!stream) {
    message = "the output could not be written";
    return false;
  }
  s.out.reset();
  return true;
}

void PeChecksum::Add(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  if ((length_ & 1) != 0 && size > 0) {
    sum_ += static_cast<std::uint64_t>(data[0]) << 8;
    i = 1;
  }
  std::uint64_t sum = 0;
  for (; i + 1 < size; i += 2) sum += static_cast<std::uint64_t>(data[i] | (data[i + 1] << 8));
  if (i < size) sum += data[i];
  sum_ += sum;
  length_ += size;
}

std::uint32_t PeChecksum::Value() const {
  std::uint64_t sum = sum_;
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + length_);
}

bool ReadPeChecksum(ByteReader& image, std::uint32_t& stored, std::uint32_t& computed) {
  std::uint32_t peOffset = 0;
  if (!ReadU32At(image, 0x3C, peOffset)) return false;
  const std::uint64_t field = static_cast<std::uint64_t>(peOffset) + 24 + kOptChecksum;
  if (!ReadU32At(image, field, stored)) return false;
  PeChecksum checksum;
  std::vector<std::uint8_t> chunk(kCopyChunk);
  for (std::uint64_t at = 0; at < image.Size();) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(image.Size() - at, chunk.size()));
    if (!image.Read(at, chunk.data(), piece)) return false;
    // The field counts as zero.
    for (std::uint64_t k = field; k < field + 4; ++k) {
      if (k >= at && k < at + piece) chunk[static_cast<std::size_t>(k - at)] = 0;
    }
    checksum.Add(chunk.data(), piece);
    at += piece;
  }
  computed = checksum.Value();
  return true;
}

}  // namespace kovessa
