// Property: any bytes read as an NE executable never make the resource parser read outside them,
// and every resource it finds or lists lies wholly inside them.
//
// Input: the whole file. Looks up "ZEFAFILE"/"BLOCK0" to "BLOCK3" and lists every resource.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "executable/ne_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  // An exact-size copy, so that any read past the end is a heap overflow the sanitizer reports.
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  MemoryByteReader reader(bytes.get(), size);
  NeImage image;
  if (ReadNeImage(reader, image) != NeHeaderStatus::Ok) return 0;
  for (const char* name : {"BLOCK0", "BLOCK1", "BLOCK2", "BLOCK3"}) {
    ResourceLocation location;
    if (FindNeResource(reader, image, "ZEFAFILE", name, location) == ResourceStatus::Ok &&
        !SpanInside(location.offset, location.size, size)) {
      std::abort();
    }
  }
  std::vector<ResourceEntry> entries;
  ListNeResources(reader, image, entries);
  for (const ResourceEntry& entry : entries) {
    if (!SpanInside(entry.location.offset, entry.location.size, size)) std::abort();
  }
  return 0;
}
