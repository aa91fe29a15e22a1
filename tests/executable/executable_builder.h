// Writes small Windows executables for tests: PE32 / PE32+ images and 16-bit NE files whose only
// content is a resource table with the resources given. The layouts are reported so tests can
// damage chosen fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "executable/resource_reader.h"

namespace kovessa::testing {

struct TestResource {
  ResourceId type;
  ResourceId name;
  std::uint16_t language = 0;  // PE only
  std::vector<std::uint8_t> bytes;
};

ResourceId Named(const std::string& text);  // a string id (UTF-8; PE stores it as UTF-16)
ResourceId Numbered(std::uint16_t number);

struct BuiltPe {
  std::vector<std::uint8_t> bytes;
  std::size_t optionalHeader = 0;      // file offset of the optional header
  std::size_t resourceDataDirectory = 0;  // file offset of data directory entry 2 (RVA, size)
  std::size_t resourceSectionHeader = 0;  // file offset of the resource section's header
  std::size_t resourceRaw = 0;         // file offset of the resource section's bytes (the root)
  std::uint32_t resourceRva = 0;
  std::vector<std::size_t> dataEntries;  // file offset of each resource's data entry, in input order
  std::vector<std::size_t> nameDirectories;  // file offset of each type's name directory, sorted order
};

// Types and names are sorted as resource compilers sort them: strings first (ignoring ASCII
// case), then numbers; languages by number. A code section comes before the resource section,
// and file offsets differ from image addresses, so only a real section mapping finds the bytes.
BuiltPe BuildPe(const std::vector<TestResource>& resources, bool pe32Plus);

struct BuiltNe {
  std::vector<std::uint8_t> bytes;
  std::size_t neHeader = 0;
  std::size_t resourceTable = 0;             // file offset of the resource table (its shift word)
  std::vector<std::size_t> nameRecords;      // file offset of each resource's name record, in input order
};

// Resources keep their input order; each type's records are grouped under the type's first
// appearance. Data are padded with zeros to whole alignment units.
BuiltNe BuildNe(const std::vector<TestResource>& resources, std::uint16_t alignShift);

// What a resource reads back as from an NE file: its bytes padded to whole alignment units.
std::vector<std::uint8_t> PaddedToUnits(std::vector<std::uint8_t> bytes, std::uint16_t alignShift);

std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed);

void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value);
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

}  // namespace kovessa::testing
