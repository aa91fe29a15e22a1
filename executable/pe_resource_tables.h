// The resource directory laid out as resource compilers lay it out, for writing a resource
// section: every level in compiler order; in the section the directory tables (the root, then
// every type's, then every name's), the name strings, the data entries, and then the data, each
// resource's on 8 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "executable/pe_walker.h"

namespace kovessa {

constexpr std::uint32_t kPeResourceDataAlignment = 8;

// Puts every level in compiler order: names before numbers; names by their capitals (compilers
// store names in capitals, and the loader searches them that way), then by their exact units;
// numbers ascending. Entries that compare equal keep their order.
void SortPeResources(std::vector<PeResourceType>& types);

// Where the data begin in the section: behind the tables, strings and data entries of `types`.
std::uint64_t PeResourceDataStart(const std::vector<PeResourceType>& types);

// The section's bytes up to PeResourceDataStart: the root table with `rootHeader`, every other
// table with its own header. Each leaf's data entry gets `sectionRva` plus the leaf's data.rva,
// which must hold the offset of its data in the section, and the leaf's size, code page and
// reserved field. False, with `message`, when a table would have more entries than it can count.
bool BuildPeResourceTables(const PeDirectoryHeader& rootHeader, const std::vector<PeResourceType>& types,
                           std::uint32_t sectionRva, std::vector<std::uint8_t>& bytes, std::string& message);

}  // namespace kovessa
