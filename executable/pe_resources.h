// The resource directory of a PE image (PE32 and PE32+), read from the file without loading it.
//
// The directory is found through data directory entry 2 and mapped from image addresses to file
// offsets with the section table. It has three levels, type -> name -> language; types and names
// are numbers or length-prefixed UTF-16LE strings. Every offset, size and count is checked
// against the file before it is used; the walk never goes deeper than three levels, and a listing
// visits a bounded number of entries, so loops and shared subdirectories cannot keep it busy.
#pragma once

#include <cstdint>
#include <vector>

#include "executable/resource_reader.h"

namespace kovessa {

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
};

enum class PeHeaderStatus {
  Ok = 0,
  NotPe,    // no "MZ", or no "PE\0\0" at the offset that the DOS header names
  Damaged,  // the signature is there, but the headers run past the end or are of no known kind
};

// Reads the DOS, file and optional headers and the section table.
PeHeaderStatus ReadPeImage(ByteReader& file, PeImage& image);

// Maps `length` bytes at image address `rva` to a file offset: they must lie wholly within one
// section's bytes in the file. False when no section holds them.
bool PeRvaToFileOffset(const PeImage& image, std::uint64_t fileSize, std::uint64_t rva,
                       std::uint64_t length, std::uint64_t& offset);

// Finds the resource `name` of type `type` (see ResourceIdMatches for the forms) in the first
// language that the directory lists for it.
ResourceStatus FindPeResource(ByteReader& file, const PeImage& image, const char* type, const char* name,
                              ResourceLocation& location);

// Lists every resource, in directory order. Damaged parts are left out and make the result
// Damaged; the intact entries are listed all the same. An image without resources is Ok and
// empty.
ResourceStatus ListPeResources(ByteReader& file, const PeImage& image, std::vector<ResourceEntry>& entries);

}  // namespace kovessa
