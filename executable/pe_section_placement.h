// Where a rewrite of a PE image's resources puts the rebuilt resource section, and the headers
// that describe the image afterwards (see pe_resource_writer.h for the rules): in place when the
// resource section is the last of the image and of the file, else as a new last section, with
// the bytes behind the sections (an overlay) following it when nothing else refers to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "executable/pe_resource_writer.h"
#include "executable/pe_walker.h"

namespace kovessa {

struct PeSectionPlacement {
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::size_t resourceSection = 0;  // the section that holds the resource directory
  bool inPlace = false;             // rebuilt where it is; else appended as a new last section
  bool zeroOldSection = false;      // appended: the old section's bytes are written as zeros
  std::uint64_t overlayStart = 0;   // where the bytes behind every section's data begin
  bool moveOverlay = false;         // those bytes follow the new section
};

// Checks what a rewrite needs of the alignments and the section table (every section's bytes
// inside the file, ascending and non-overlapping image addresses) and finds the section that
// holds the resource directory. `headers` are the image's first SizeOfHeaders bytes.
StubStatus CheckPeSections(const PeImage& image, const std::vector<std::uint8_t>& headers, std::uint64_t stubSize,
                           PeSectionPlacement& placement, std::string& message);

// After CheckPeSections: decides whether the section is rebuilt in place, and whether an
// appended one has room for its header and takes the overlay along.
StubStatus PlacePeResourceSection(ByteReader& stub, const PeImage& image, const std::vector<std::uint8_t>& headers,
                                  PeSectionPlacement& placement, std::string& message);

// The rebuilt section, `size` bytes of contents.
struct PeNewSection {
  std::uint32_t virtualAddress = 0;
  std::uint64_t rawOffset = 0;
  std::uint64_t size = 0;
  std::uint64_t rawSize = 0;    // on the file alignment
  std::uint64_t imageSize = 0;  // SizeOfImage afterwards
};

// Where a section of `size` bytes goes. False, with `message`, when the image would not fit the
// format's 32-bit fields.
bool LocatePeResourceSection(const PeImage& image, const PeSectionPlacement& placement, std::uint64_t stubSize,
                             std::uint64_t size, PeNewSection& section, std::string& message);

// The headers with the new section in place: the section header (and, when it is appended, the
// old one renamed ".oldrsrc"), the number of sections, SizeOfInitializedData, SizeOfImage, the
// resource directory entry, the symbol table pointer when the overlay moves, and the checksum
// field cleared.
std::vector<std::uint8_t> PatchPeHeaders(const std::vector<std::uint8_t>& headers, const PeImage& image,
                                         const PeSectionPlacement& placement, const PeNewSection& section);

}  // namespace kovessa
