// Property: any bytes taken as the stub of the resource rewriter never make it read outside
// them; a stub it accepts gives an image in which the new blocks are found with their bytes and
// whose checksum is right.
//
// Input: the whole file, as the stub. Two blocks of 5 and 3 bytes are written into it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "executable/pe_resource_writer.h"
#include "executable/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  // An exact-size copy, so that any read past the end is a heap overflow the sanitizer reports.
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  MemoryByteReader stub(bytes.get(), size);
  PeResourceRewriter rewriter;
  std::string message;
  if (rewriter.Open(stub, message) != StubStatus::Ok) {
    if (message.empty()) std::abort();
    return 0;
  }
  const std::uint8_t blocks[8] = {'B', 'L', 'O', 'C', 'K', 'o', 'n', 'e'};
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (!rewriter.Begin(out, {5, 3}, message)) return 0;
  if (!rewriter.Write(blocks, 8) || !rewriter.Finish(message)) std::abort();
  const std::string image = out.str();
  MemoryByteReader reader(reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
  PeImage pe;
  if (ReadPeImage(reader, pe) != PeHeaderStatus::Ok) std::abort();
  const char* names[2] = {"BLOCK0", "BLOCK1"};
  for (int i = 0; i < 2; ++i) {
    ResourceLocation location;
    if (FindPeResource(reader, pe, "ZEFAFILE", names[i], location) != ResourceStatus::Ok) std::abort();
    if (location.size != (i == 0 ? 5u : 3u)) std::abort();
    if (std::memcmp(image.data() + location.offset, blocks + (i == 0 ? 0 : 5), location.size) != 0) std::abort();
  }
  std::uint32_t stored = 0;
  std::uint32_t computed = 0;
  if (!ReadPeChecksum(reader, stored, computed) || stored != computed) std::abort();
  return 0;
}
