// The resources of a PE image (PE32 and PE32+), found and listed from the file without loading
// it. The image is read through the PE walker (pe_walker.h): a search follows one path down the
// three levels of the directory, a listing reads the whole tree once with its bounds.
#pragma once

#include <cstdint>
#include <vector>

#include "executable/pe_walker.h"
#include "executable/resource_reader.h"

namespace kovessa {

// Finds the resource `name` of type `type` (see ResourceIdMatches for the forms) in the first
// language that the directory lists for it.
ResourceStatus FindPeResource(ByteReader& file, const PeImage& image, const char* type, const char* name,
                              ResourceLocation& location);

// Lists every resource, in directory order. Damaged parts are left out and make the result
// Damaged; the intact entries are listed all the same. An image without resources is Ok and
// empty.
ResourceStatus ListPeResources(ByteReader& file, const PeImage& image, std::vector<ResourceEntry>& entries);
// The same listing, handed to `visit` one resource at a time.
ResourceStatus ListPeResources(ByteReader& file, const PeImage& image, const ResourceVisitor& visit);

}  // namespace kovessa
