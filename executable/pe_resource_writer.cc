#include "executable/pe_resource_writer.h"

#include <algorithm>
#include <cstring>

#include "container/integrity_record.h"
#include "executable/pe_checksum.h"
#include "executable/pe_resource_tables.h"
#include "executable/pe_section_placement.h"
#include "executable/pe_walker.h"

namespace kovessa {

namespace {

constexpr std::uint32_t kMaxHeaderBytes = 1u << 20;  // headers are read into memory whole
constexpr const char kBlockType[] = "ZEFAFILE";

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

// Whether a stored id is the name `ascii`, as the loader compares names (ASCII letters in any case).
bool IdIs(const PeResourceId& id, const char* ascii) {
  const std::size_t length = std::strlen(ascii);
  if (!id.named || id.text.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint16_t u = id.text[i];
    if (((u >= 'a' && u <= 'z') ? u - 32 : u) != static_cast<std::uint16_t>(ascii[i])) return false;
  }
  return true;
}

PeResourceId NamedId(const std::string& ascii) {
  PeResourceId id;
  id.named = true;
  for (char c : ascii) id.text.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(c)));
  return id;
}

}  // namespace

struct PeResourceRewriter::State {
  ByteReader* stub = nullptr;
  std::uint64_t stubSize = 0;
  PeImage image;
  std::vector<std::uint8_t> headers;  // [0, SizeOfHeaders) of the stub
  PeSectionPlacement placement;

  PeDirectoryHeader rootHeader;
  PeDirectoryHeader blockTypeHeader;
  std::vector<PeResourceType> kept;  // every type but "ZEFAFILE" and the integrity record's
  PeResourceId blockLanguage;
  std::uint32_t blockCodePage = 0;

  // Writing.
  std::unique_ptr<ChecksummedOutput> out;
  std::streampos base = 0;  // where the image starts in the stream
  std::vector<std::uint32_t> blockSizes;
  std::size_t currentBlock = 0;
  std::uint32_t writtenInBlock = 0;
  PeNewSection section;
  bool failed = false;

};

PeResourceRewriter::PeResourceRewriter() : state_(std::make_unique<State>()) {}
PeResourceRewriter::~PeResourceRewriter() = default;

bool PeResourceRewriter::RebuildsInPlace() const { return state_->placement.inPlace; }
std::uint16_t PeResourceRewriter::BlockLanguage() const { return state_->blockLanguage.number; }

StubStatus PeResourceRewriter::Open(ByteReader& stub, std::string& message) {
  State& s = *state_;
  s = State();
  s.stub = &stub;
  s.stubSize = stub.Size();
  auto damaged = [&](const char* what) {
    message = std::string("damaged PE executable: ") + what;
    return StubStatus::Damaged;
  };
  PeImage& image = s.image;
  const PeHeaderStatus headerStatus = ReadPeImage(stub, image);
  if (headerStatus == PeHeaderStatus::NotPe) {
    message = "not a Windows PE executable";
    return StubStatus::NotPe;
  }
  if (headerStatus != PeHeaderStatus::Ok) return damaged("its headers run past the end of the file or are of no known kind");
  // The headers are patched in memory, so they must hold the data directories and the section
  // table.
  std::uint32_t headersSize = 0;
  if (!ReadU32At(stub, image.optionalHeader + kPeOptHeadersSize, headersSize) ||
      image.optionalSize < image.dataDirectoryCountAt + 4 || headersSize > kMaxHeaderBytes || headersSize > s.stubSize) {
    return damaged("its headers run past the end of the file");
  }
  s.headers.resize(headersSize);
  if (!stub.Read(0, s.headers.data(), headersSize)) return damaged("its headers cannot be read");
  const std::uint64_t tableEnd = image.sectionTable + kPeSectionHeaderSize * static_cast<std::uint64_t>(image.sections.size());
  if (tableEnd > headersSize) return damaged("the section table lies outside its headers");
  if (!PeHasDataDirectory(image, kPeResourceDirectory) || image.resourceRva == 0) {
    message = "the executable has no resource section";
    return StubStatus::NoResources;
  }
  if (PeHasDataDirectory(image, kPeCertificateDirectory) &&
      LoadLe32(&s.headers[PeDataDirectoryAt(image, kPeCertificateDirectory) + 4]) != 0) {
    message = "the executable is signed; its signature would not survive the rewrite (pack an unsigned"
              " stub and sign the result)";
    return StubStatus::Unsupported;
  }
  const StubStatus sections = CheckPeSections(image, s.headers, s.stubSize, s.placement, message);
  if (sections != StubStatus::Ok) return sections;

  // The tree; every type but the blocks' is kept as it is.
  PeResourceTree tree;
  if (ReadPeResourceTree(stub, image, tree) != ResourceStatus::Ok) {
    return damaged("its resource directory points outside the file or into itself");
  }
  s.rootHeader = tree.header;
  bool languageChosen = false;
  for (PeResourceType& type : tree.types) {
    // A stub's own integrity record belongs to its old blocks: it goes with them.
    if (IdIs(type.id, INTEGRITY_RECORD_TYPE)) continue;
    if (!IdIs(type.id, kBlockType)) {
      s.kept.push_back(std::move(type));
      continue;
    }
    // The new blocks take the language and code page of the old "BLOCK0" (else of any old block).
    s.blockTypeHeader = type.header;
    for (const PeResourceName& name : type.names) {
      if (name.leaves.empty()) continue;
      if (!languageChosen || IdIs(name.id, "BLOCK0")) {
        s.blockLanguage = name.leaves.front().language;
        s.blockCodePage = name.leaves.front().data.codePage;
      }
      languageChosen = true;
      if (IdIs(name.id, "BLOCK0")) break;
    }
  }
  // Resources of an intact image do not share bytes, so together they fit in the file.
  std::uint64_t keptBytes = 0;
  for (const PeResourceType& type : s.kept) {
    for (const PeResourceName& name : type.names) {
      for (const PeResourceLeaf& leaf : name.leaves) keptBytes += leaf.data.size;
    }
  }
  if (keptBytes > s.stubSize) return damaged("its resources claim more bytes than the file holds");

  return PlacePeResourceSection(stub, image, s.headers, s.placement, message);
}

bool PeResourceRewriter::Begin(std::ostream& stream, const std::vector<std::uint32_t>& blockSizes,
                               std::string& message, const TrailingResource* trailing) {
  State& s = *state_;
  if (s.stub == nullptr || blockSizes.empty()) {
    message = "nothing to write";
    return false;
  }
  if (trailing != nullptr && (IdIs(NamedId(trailing->type), kBlockType) || trailing->type.empty() || trailing->name.empty())) {
    message = "the resource after the blocks needs a type and name of its own";
    return false;
  }
  s.blockSizes = blockSizes;
  if (trailing != nullptr) s.blockSizes.push_back(trailing->size);
  s.currentBlock = 0;
  s.writtenInBlock = 0;
  s.failed = false;

  // The new tree: the kept types and the new block type. Data follow the tables: the kept
  // resources' first, in tree order, then the new blocks in their order, each on 8 bytes. A
  // leaf's data.rva holds its data's offset in the section until the tables are written.
  std::vector<PeResourceType> types = s.kept;
  SortPeResources(types);
  PeResourceType blockType;
  blockType.id = NamedId(kBlockType);
  blockType.header = s.blockTypeHeader;
  for (std::uint32_t i = 0; i < blockSizes.size(); ++i) {
    PeResourceName name;
    name.id = NamedId("BLOCK" + std::to_string(i));
    PeResourceLeaf leaf;
    leaf.language = s.blockLanguage;
    leaf.data.codePage = s.blockCodePage;
    leaf.data.size = blockSizes[i];
    name.leaves.push_back(leaf);
    blockType.names.push_back(std::move(name));
  }
  types.push_back(std::move(blockType));
  const std::size_t blockTypeAt = types.size() - 1;
  if (trailing != nullptr) {
    // Its data follows the blocks', so it is written after them through Write.
    std::erase_if(types, [&](const PeResourceType& type) { return IdIs(type.id, trailing->type.c_str()); });
    PeResourceType extraType;
    extraType.id = NamedId(trailing->type);
    PeResourceName name;
    name.id = NamedId(trailing->name);
    PeResourceLeaf leaf;
    leaf.language = s.blockLanguage;
    leaf.data.codePage = s.blockCodePage;
    leaf.data.size = trailing->size;
    name.leaves.push_back(leaf);
    extraType.names.push_back(std::move(name));
    types.push_back(std::move(extraType));
  }
  const std::uint64_t dataAt = PeResourceDataStart(types);
  if (dataAt >= 0x80000000u) {
    message = "the resource directory would be too large";
    return false;
  }
  std::uint64_t end = dataAt;
  for (PeResourceType& type : types) {
    for (PeResourceName& name : type.names) {
      for (PeResourceLeaf& leaf : name.leaves) {
        leaf.data.rva = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, 0xFFFFFFFFu));
        end = AlignUp(end + leaf.data.size, kPeResourceDataAlignment);
      }
    }
  }
  const std::uint64_t firstBlock = types[blockTypeAt].names.front().leaves.front().data.rva;
  SortPeResources(types);

  // Where the section lies, the tables that begin it and the headers that describe it.
  const PeImage& image = s.image;
  const PeSectionPlacement& placement = s.placement;
  PeNewSection& section = s.section;
  std::vector<std::uint8_t> front;
  if (!LocatePeResourceSection(image, placement, s.stubSize, end, section, message) ||
      !BuildPeResourceTables(s.rootHeader, types, section.virtualAddress, front, message)) {
    return false;
  }
  const std::vector<std::uint8_t> headers = PatchPeHeaders(s.headers, image, placement, section);
  const PeSection& old = image.sections[placement.resourceSection];

  // Everything before the new section: the headers, then the stub's bytes (the old resource
  // section zeroed when it is left behind).
  s.base = stream.tellp();
  s.out = std::make_unique<ChecksummedOutput>(stream);
  ChecksummedOutput& out = *s.out;
  auto fail = [&](const char* what) {
    message = what;
    s.failed = true;
    return false;
  };
  const char* cannotWrite = "the output could not be written";
  const char* cannotCopy = "the stub could not be read, or the output could not be written";
  if (!out.Put(headers.data(), headers.size())) return fail(cannotWrite);
  const std::uint64_t copyEnd = placement.inPlace ? old.rawOffset : placement.moveOverlay ? placement.overlayStart : s.stubSize;
  std::uint64_t zeroFrom = copyEnd;
  std::uint64_t zeroTo = copyEnd;
  if (placement.zeroOldSection && old.rawSize != 0) {
    zeroFrom = std::max<std::uint64_t>(old.rawOffset, headers.size());
    zeroTo = std::max<std::uint64_t>(zeroFrom, static_cast<std::uint64_t>(old.rawOffset) + old.rawSize);
  }
  if (headers.size() < copyEnd) {
    // The stub's bytes up to copyEnd, with [zeroFrom, zeroTo) written as zeros.
    const std::uint64_t zeroStart = std::clamp(zeroFrom, static_cast<std::uint64_t>(headers.size()), copyEnd);
    const std::uint64_t zeroEnd = std::clamp(zeroTo, zeroStart, copyEnd);
    if (!out.Copy(*s.stub, headers.size(), zeroStart) || !out.Zeros(zeroEnd - zeroStart) ||
        !out.Copy(*s.stub, zeroEnd, copyEnd)) {
      return fail(cannotCopy);
    }
  }
  if (!out.ZerosTo(s.section.rawOffset)) return fail(cannotWrite);

  // The section: its front, the kept resources' data, then the blocks follow through Write.
  if (!out.Put(front.data(), front.size())) return fail(cannotWrite);
  for (const PeResourceType& type : types) {
    if (IdIs(type.id, kBlockType) || (trailing != nullptr && IdIs(type.id, trailing->type.c_str()))) continue;
    for (const PeResourceName& name : type.names) {
      for (const PeResourceLeaf& leaf : name.leaves) {
        if (!out.ZerosTo(s.section.rawOffset + leaf.data.rva) ||
            !out.Copy(*s.stub, leaf.data.fileOffset, leaf.data.fileOffset + leaf.data.size)) {
          return fail(cannotCopy);
        }
      }
    }
  }
  if (!out.ZerosTo(s.section.rawOffset + firstBlock)) return fail(cannotWrite);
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
      const std::uint64_t into = s.out->position() - s.section.rawOffset;
      if (!s.out->Zeros(AlignUp(into, kPeResourceDataAlignment) - into)) {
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
  ChecksummedOutput& out = *s.out;
  if (!out.ZerosTo(s.section.rawOffset + s.section.rawSize)) {
    message = "the output could not be written";
    return false;
  }
  if (s.placement.moveOverlay && !out.Copy(*s.stub, s.placement.overlayStart, s.stubSize)) {
    message = "the stub could not be read, or the output could not be written";
    return false;
  }
  const std::uint32_t checksum = out.checksum().Value();
  std::ostream& stream = out.stream();
  stream.flush();
  const std::streampos resume = stream.tellp();
  stream.seekp(s.base + static_cast<std::streamoff>(s.image.optionalHeader + kPeOptChecksum));
  std::uint8_t field[4];
  StoreLe32(field, checksum);
  stream.write(reinterpret_cast<const char*>(field), 4);
  stream.seekp(resume);
  stream.flush();
  if (!stream) {
    message = "the output could not be written";
    return false;
  }
  s.out.reset();
  return true;
}

}  // namespace kovessa
