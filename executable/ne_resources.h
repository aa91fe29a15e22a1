// The resource table of a 16-bit NE executable, read from the file without loading it.
//
// The table lies at an offset from the NE header: an alignment shift, then one record per type
// (type id, count, a reserved double word, then `count` name records of offset, length, flags,
// id and two run-time words), ended by a type id of 0. An id with its high bit set is a number
// (the low 15 bits); otherwise it is the offset, from the start of the table, of a length-prefixed
// string. Resource offsets and lengths count alignment units of 1 << shift bytes, so a
// resource's size is its stored size rounded up to that unit.
//
// Names and types compare without regard to the case of ASCII letters, as the 16-bit loader
// compares them (see ResourceIdMatches).
#pragma once

#include <cstdint>
#include <vector>

#include "executable/resource_reader.h"

namespace kovessa {

struct NeImage {
  std::uint64_t resourceTable = 0;  // file offset of the resource table; 0: no resources
};

enum class NeHeaderStatus {
  Ok = 0,
  NotNe,    // no "MZ", or no "NE" at the offset that the DOS header names
  Damaged,  // the signature is there, but the header runs past the end of the file
};

NeHeaderStatus ReadNeImage(ByteReader& file, NeImage& image);

// Finds the first resource `name` of type `type` (see ResourceIdMatches for the forms).
ResourceStatus FindNeResource(ByteReader& file, const NeImage& image, const char* type, const char* name,
                              ResourceLocation& location);

// Lists every resource in table order. A damaged record or string leaves that resource out and
// makes the result Damaged; a table that runs past the end of the file ends the listing there.
ResourceStatus ListNeResources(ByteReader& file, const NeImage& image, std::vector<ResourceEntry>& entries);
// The same listing, handed to `visit` one resource at a time.
ResourceStatus ListNeResources(ByteReader& file, const NeImage& image, const ResourceVisitor& visit);

}  // namespace kovessa
