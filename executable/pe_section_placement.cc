/*
 * Works in three stages that share one PeSectionPlacement. The section table is checked and the
 * resource section found, then the choice between rebuilding in place and appending is made, then
 * the new section's size and offsets are computed and written into a copy of the headers.
 * CheckPeSections comes first because it resets the placement, and the later stages rely on the
 * alignments and section index it stores. Sums of offsets and sizes run in 64 bits and are
 * narrowed to the 32-bit header fields only after LocatePeResourceSection has checked the limits.
 */
#include "executable/pe_section_placement.h"

#include <algorithm>
#include <cstring>

namespace kovessa {

namespace {

// Bounds the count after an append: a stub with 95 sections can still get one more, a stub with 96
// is refused.
constexpr std::uint32_t kMaxSections = 96;
constexpr std::uint64_t kFilePage = 4096;
// Exactly eight characters and no terminator, because the name field of a section header is eight
// bytes; copy it by length, never as a C string.
constexpr const char kOldSectionName[8] = {'.', 'o', 'l', 'd', 'r', 's', 'r', 'c'};
constexpr const char kSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};

// Rounds up to a multiple of `unit`, which must not be zero: 0x1234 on 0x200 gives 0x1400, and a
// value already on a multiple stays as it is.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }
bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The bytes a section takes up in the image. A virtual size of zero falls back to the raw size, so
// such a section still occupies its range in the overlap check and in the search for the image's
// end.
std::uint64_t Extent(const PeSection& section) {
  return section.virtualSize != 0 ? section.virtualSize : section.rawSize;
}

// The caller must make sure that four bytes exist at `at`; the index is not checked here.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  return LoadLe32(&b[static_cast<std::size_t>(at)]);
}
void Set16(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint16_t v) {
  StoreLe16(&b[static_cast<std::size_t>(at)], v);
}
void Set32(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint32_t v) {
  StoreLe32(&b[static_cast<std::size_t>(at)], v);
}

StubStatus Damaged(std::string& message, const char* what) {
  message = std::string("damaged PE executable: ") + what;
  return StubStatus::Damaged;
}

std::uint64_t SectionTableEnd(const PeImage& image) {
  return image.sectionTable + kPeSectionHeaderSize * static_cast<std::uint64_t>(image.sections.size());
}

}  // namespace

StubStatus CheckPeSections(const PeImage& image, const std::vector<std::uint8_t>& headers, std::uint64_t stubSize,
                           PeSectionPlacement& placement, std::string& message) {
  placement = PeSectionPlacement();
  placement.sectionAlignment = Get32(headers, image.optionalHeader + kPeOptSectionAlignment);
  placement.fileAlignment = Get32(headers, image.optionalHeader + kPeOptFileAlignment);
  // AlignUp later divides by both values, so a zero must be stopped here.
  if (!IsPowerOfTwo(placement.fileAlignment) || !IsPowerOfTwo(placement.sectionAlignment) ||
      placement.fileAlignment > 0x10000 || placement.sectionAlignment < placement.fileAlignment) {
    return Damaged(message, "its section or file alignment is not a power of two");
  }
  const std::vector<PeSection>& sections = image.sections;
  for (const PeSection& section : sections) {
    // A section without raw data, such as .bss, has no bytes in the file, so its offset is not
    // judged.
    if (section.rawSize != 0 && !SpanInside(section.rawOffset, section.rawSize, stubSize)) {
      return Damaged(message, "a section's bytes lie outside the file");
    }
  }
  // The loader wants sections in ascending, non-overlapping image addresses; a rebuilt section
  // placed behind the last one then cannot be shadowed by another.
  for (std::size_t i = 1; i < sections.size(); ++i) {
    // Extent makes the sum 64-bit, so it cannot wrap. A section at 0x1000 with extent 0x1800 ends
    // at 0x2800: a successor at 0x3000 passes, one at 0x2000 is refused.
    if (sections[i].virtualAddress < sections[i - 1].virtualAddress + Extent(sections[i - 1])) {
      return Damaged(message, "its sections overlap in the image");
    }
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::uint64_t extent = std::max(sections[i].virtualSize, sections[i].rawSize);
    // The first comparison keeps the unsigned subtraction from wrapping when the directory lies
    // below the section.
    if (image.resourceRva >= sections[i].virtualAddress && image.resourceRva - sections[i].virtualAddress < extent) {
      placement.resourceSection = i;
      return StubStatus::Ok;
    }
  }
  return Damaged(message, "no section holds its resource directory");
}

StubStatus PlacePeResourceSection(ByteReader& stub, const PeImage& image, const std::vector<std::uint8_t>& headers,
                                  PeSectionPlacement& placement, std::string& message) {
  const std::vector<PeSection>& sections = image.sections;
  const std::uint64_t stubSize = stub.Size();
  // Bytes behind the data of every section (an overlay): they can follow a rebuilt section only
  // when nothing but the symbol table pointer refers to them. Debug directory entries hold file
  // offsets too; when one points there, the overlay stays where it is.
  std::uint64_t rawEnd = headers.size();
  for (const PeSection& section : sections) {
    if (section.rawSize != 0) {
      // Sections need not be in file order, so the furthest end counts, not the last section's.
      rawEnd = std::max<std::uint64_t>(rawEnd, static_cast<std::uint64_t>(section.rawOffset) + section.rawSize);
    }
  }
  placement.overlayStart = rawEnd;
  placement.moveOverlay = rawEnd < stubSize;
  if (placement.moveOverlay && PeHasDataDirectory(image, kPeDebugDirectory)) {
    const std::uint32_t debugRva = Get32(headers, PeDataDirectoryAt(image, kPeDebugDirectory));
    const std::uint32_t debugSize = Get32(headers, PeDataDirectoryAt(image, kPeDebugDirectory) + 4);
    std::uint64_t at = 0;
    if (debugRva != 0 && debugSize != 0) {
      // A debug directory entry is 28 bytes with its file offset at byte 24. At most 4096 entries
      // are read, which bounds the work for a huge size field.
      const std::uint32_t entries = std::min<std::uint32_t>(debugSize / 28, 4096);
      // A directory that cannot be found in the file, or an entry that cannot be read, counts as a
      // reference into the overlay, so the overlay stays. With rawEnd 0x5000, an entry pointing to
      // 0x5200 pins it and one pointing to 0x4800 does not.
      if (!PeRvaToFileOffset(image, stubSize, debugRva, 28ull * entries, at)) {
        placement.moveOverlay = false;
      } else {
        for (std::uint32_t i = 0; i < entries && placement.moveOverlay; ++i) {
          std::uint32_t pointer = 0;
          if (!ReadU32At(stub, at + 28ull * i + 24, pointer) || pointer >= rawEnd) placement.moveOverlay = false;
        }
      }
    }
  }

  // In place when the resource section is the last one, in the image and in the file.
  const PeSection& resource = sections[placement.resourceSection];
  const std::uint64_t resourceEnd = static_cast<std::uint64_t>(resource.rawOffset) + resource.rawSize;
  // The rebuild starts at the section's first byte, so the directory must start there too. An
  // overlay that has to stay rules this out, because a growing section would run into it.
  bool last = resource.virtualAddress == image.resourceRva && resource.rawSize != 0 && resourceEnd == rawEnd &&
              (rawEnd == stubSize || placement.moveOverlay);
  for (std::size_t i = 0; i < sections.size() && last; ++i) {
    if (i == placement.resourceSection) continue;
    const PeSection& other = sections[i];
    if (other.virtualAddress >= resource.virtualAddress) last = false;
    if (other.rawSize != 0 && static_cast<std::uint64_t>(other.rawOffset) + other.rawSize > resource.rawOffset) {
      last = false;
    }
  }
  const std::uint32_t symbolTable = Get32(headers, image.coffHeader + kPeCoffSymbolTable);
  if (symbolTable != 0 && symbolTable >= resource.rawOffset && symbolTable < rawEnd) last = false;
  placement.inPlace = last;
  if (placement.inPlace) return StubStatus::Ok;
  if (sections.size() + 1u > kMaxSections) {
    message = "the executable already has the largest number of sections";
    return StubStatus::Unsupported;
  }
  // The new header goes behind the last one, into bytes that must be unused.
  std::uint64_t firstRaw = headers.size();
  for (const PeSection& section : sections) {
    if (section.rawSize != 0) firstRaw = std::min<std::uint64_t>(firstRaw, section.rawOffset);
  }
  const std::uint64_t tableEnd = SectionTableEnd(image);
  // firstRaw never exceeds the size of `headers`, so once this holds the loop below reads inside
  // the vector; when it fails, the loop does not run.
  bool room = tableEnd + kPeSectionHeaderSize <= firstRaw;
  for (std::uint64_t i = tableEnd; room && i < tableEnd + kPeSectionHeaderSize; ++i) room = headers[i] == 0;
  if (!room) {
    message = "the executable's headers have no room for another section header";
    return StubStatus::Unsupported;
  }
  // Zeroing is only right when the whole section is the resource tree and its data.
  placement.zeroOldSection = resource.virtualAddress == image.resourceRva;
  return StubStatus::Ok;
}

// Needs the decisions of PlacePeResourceSection. On failure `section` is partly filled, but its
// virtualAddress is not set.
bool LocatePeResourceSection(const PeImage& image, const PeSectionPlacement& placement, std::uint64_t stubSize,
                             std::uint64_t size, PeNewSection& section, std::string& message) {
  const PeSection& old = image.sections[placement.resourceSection];
  std::uint64_t virtualAddress = 0;
  if (placement.inPlace) {
    virtualAddress = old.virtualAddress;
    section.rawOffset = old.rawOffset;
  } else {
    std::uint64_t imageEnd = 0;
    for (const PeSection& other : image.sections) {
      imageEnd = std::max(imageEnd, static_cast<std::uint64_t>(other.virtualAddress) + Extent(other));
    }
    // A last section at 0x7000 with extent 0x1234 ends at 0x8234, so with an alignment of 0x1000
    // the new one starts at 0x9000.
    virtualAddress = AlignUp(imageEnd, placement.sectionAlignment);
    // Its bytes start on a page of the file, so that a loader that maps files by pages (Wine
    // does, where the offset allows) maps the section instead of reading all of it, the whole
    // container, at the program's start.
    section.rawOffset = AlignUp(placement.moveOverlay ? placement.overlayStart : stubSize,
                                std::max<std::uint64_t>(placement.fileAlignment, kFilePage));
  }
  section.size = size;
  section.rawSize = AlignUp(size, placement.fileAlignment);
  section.imageSize = AlignUp(virtualAddress + size, placement.sectionAlignment);
  // A moved overlay lands behind the new section and counts towards the file's limit; one that
  // stays already lies before rawOffset.
  const std::uint64_t overlaySize = placement.moveOverlay ? stubSize - placement.overlayStart : 0;
  // The image's end is not below the section's address, so this check also covers the narrowing of
  // virtualAddress.
  if (section.imageSize > 0xFFFFFFFFu || section.rawOffset + section.rawSize + overlaySize > 0xFFFFFFFFu) {
    message = "the executable would be larger than 4 GiB, more than the format allows";
    return false;
  }
  section.virtualAddress = static_cast<std::uint32_t>(virtualAddress);
  return true;
}

// Call only after LocatePeResourceSection succeeded: the casts to 32 bits depend on its limits.
// The stub's headers are left unchanged.
std::vector<std::uint8_t> PatchPeHeaders(const std::vector<std::uint8_t>& stubHeaders, const PeImage& image,
                                         const PeSectionPlacement& placement, const PeNewSection& section) {
  std::vector<std::uint8_t> headers = stubHeaders;
  const PeSection& old = image.sections[placement.resourceSection];
  const std::uint64_t optional = image.optionalHeader;
  const auto rawSize = static_cast<std::uint32_t>(section.rawSize);
  std::uint64_t sectionHeader = image.sectionTable + kPeSectionHeaderSize * placement.resourceSection;
  std::uint32_t initialized = Get32(headers, optional + kPeOptInitializedData);
  if (placement.inPlace) {
    // The minimum keeps the subtraction from wrapping when the stub's total is smaller than the
    // old section. A total of 0x3000, with 0xA00 replaced by 0x1400, becomes 0x3A00.
    initialized = initialized - std::min(initialized, old.rawSize) + rawSize;
  } else {
    std::memcpy(&headers[static_cast<std::size_t>(sectionHeader)], kOldSectionName, 8);
    const std::uint32_t characteristics = Get32(headers, sectionHeader + kPeSecCharacteristics);
    const auto count = static_cast<std::uint16_t>(image.sections.size());
    Set16(headers, image.coffHeader + kPeCoffSectionCount, static_cast<std::uint16_t>(count + 1));
    // From here on the offset means the new header, so the size writes after the branch reach the
    // right one. The fields not set here are zero already, as PlacePeResourceSection accepts only
    // unused bytes.
    sectionHeader = image.sectionTable + kPeSectionHeaderSize * count;
    std::memcpy(&headers[static_cast<std::size_t>(sectionHeader)], kSectionName, 8);
    Set32(headers, sectionHeader + kPeSecRawOffset, static_cast<std::uint32_t>(section.rawOffset));
    Set32(headers, sectionHeader + kPeSecVirtualAddress, section.virtualAddress);
    Set32(headers, sectionHeader + kPeSecCharacteristics, characteristics);
    // The old section stays in the image and keeps its share of the total.
    initialized += rawSize;
  }
  Set32(headers, sectionHeader + kPeSecVirtualSize, static_cast<std::uint32_t>(section.size));
  Set32(headers, sectionHeader + kPeSecRawSize, rawSize);
  Set32(headers, optional + kPeOptInitializedData, initialized);
  Set32(headers, optional + kPeOptImageSize, static_cast<std::uint32_t>(section.imageSize));
  Set32(headers, optional + kPeOptChecksum, 0);
  if (placement.moveOverlay) {
    const std::uint32_t symbols = Get32(headers, image.coffHeader + kPeCoffSymbolTable);
    // A pointer of zero, meaning no symbol table, is below overlayStart and stays zero. Otherwise
    // the distance into the overlay is kept: 0x5300 with the overlay at 0x5200 becomes 0x7500
    // behind a section at 0x6000 of raw size 0x1400.
    if (symbols >= placement.overlayStart) {
      Set32(headers, image.coffHeader + kPeCoffSymbolTable,
            static_cast<std::uint32_t>(symbols - placement.overlayStart + section.rawOffset + rawSize));
    }
  }
  const std::uint64_t resourceEntry = PeDataDirectoryAt(image, kPeResourceDirectory);
  Set32(headers, resourceEntry, section.virtualAddress);
  // The directory entry holds the size of the contents, without the padding to the file alignment.
  Set32(headers, resourceEntry + 4, static_cast<std::uint32_t>(section.size));
  return headers;
}

}  // namespace kovessa
