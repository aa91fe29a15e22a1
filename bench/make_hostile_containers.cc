// Writes containers made to exhaust memory or output, for measuring the tool's peak memory on
// them (tools/hostile_memory.sh). Large files are sparse: they take little disk.
//
//   make_hostile_containers DIR
//
// most_blocks.exe     PE with 131000 "BLOCKn" resources (as many as the resource walk reads)
// many_languages.exe  PE with one "BLOCK0" in 60000 languages
// huge_claim.exe      PE whose "BLOCK0" entry claims 3.75 GiB (a sparse file that long)
// huge_ne.exe         NE whose "BLOCK0" claims 64 GiB (1 MiB units, sparse)
// shared_blocks.exe   280 KB PE: 2000 blocks whose entries share one piece of data, behind a
//                     header that declares a file of 4 GiB
// huge.kvs            raw stream of 4 GiB (sparse); huge_folder/BLOCK0 the same as a block file
// endless_key         a key file of 1 GiB of zero bytes (sparse)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "creator/container_writer.h"
#include "tests/executable/executable_builder.h"

namespace {

using namespace kovessa;
using namespace kovessa::testing;

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Extend(const std::string& path, std::uint64_t size) {
  if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) std::perror(path.c_str());
}

std::uint32_t GetU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

ContainerRecipe Recipe(std::vector<std::uint8_t> data) {
  ContainerRecipe recipe;
  recipe.key = "correct horse";
  recipe.files = {{"big.bin", std::move(data)}};
  return recipe;
}

// A stream of one uncompressed file whose stored size is then set to `size`: the size field lies
// before the reserved word and the check block, which the data follow.
std::vector<std::uint8_t> ClaimingStream(std::size_t dataBytes, std::uint32_t size) {
  std::vector<std::uint8_t> stream = WriteContainerStream(Recipe(std::vector<std::uint8_t>(dataBytes, 'x')));
  const std::size_t data = stream.size() - dataBytes;
  PutU32(stream, data - CHECK_BLOCK_LENGTH - 2 - 4, size);
  return stream;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_containers DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  const std::vector<std::uint8_t> small = WriteContainerStream(Recipe(std::vector<std::uint8_t>(16, 'x')));
  {
    std::vector<TestResource> resources = {{Named("ZEFAFILE"), Named("BLOCK0"), 0x411, small}};
    for (int i = 1; i < 131000; ++i) {
      resources.push_back({Named("ZEFAFILE"), Named("BLOCK" + std::to_string(i)), 0x411, {static_cast<std::uint8_t>(i)}});
    }
    Write(dir + "/most_blocks.exe", BuildPe(resources, false).bytes);
  }
  {
    std::vector<TestResource> resources;
    for (int i = 0; i < 60000; ++i) {
      resources.push_back({Named("ZEFAFILE"), Named("BLOCK0"), static_cast<std::uint16_t>(i), small});
    }
    Write(dir + "/many_languages.exe", BuildPe(resources, false).bytes);
  }
  {
    BuiltPe pe = BuildPe({{Named("ZEFAFILE"), Named("BLOCK0"), 0x411, ClaimingStream(16, 0xFFFFFFF0u)}}, false);
    const std::uint32_t huge = 0xF0000000u;
    PutU32(pe.bytes, pe.dataEntries[0] + 4, huge);
    PutU32(pe.bytes, pe.resourceSectionHeader + 8, huge + 0x10000);   // virtual size
    PutU32(pe.bytes, pe.resourceSectionHeader + 16, huge + 0x10000);  // raw size
    const std::uint32_t rawOffset = GetU32(pe.bytes, pe.resourceSectionHeader + 20);
    Write(dir + "/huge_claim.exe", pe.bytes);
    Extend(dir + "/huge_claim.exe", static_cast<std::uint64_t>(rawOffset) + huge + 0x10000);
  }
  {
    BuiltNe ne = BuildNe({{Named("ZEFAFILE"), Named("BLOCK0"), 0, ClaimingStream(16, 0xFFFFFFF0u)}}, 20);
    PutU16(ne.bytes, ne.nameRecords[0] + 2, 0xFFFF);
    const std::uint64_t units = ne.bytes[ne.nameRecords[0]] | (ne.bytes[ne.nameRecords[0] + 1] << 8);
    Write(dir + "/huge_ne.exe", ne.bytes);
    Extend(dir + "/huge_ne.exe", (units + 0xFFFF) << 20);
  }
  {
    const std::vector<std::uint8_t> stream = ClaimingStream(2 * BLOCK_SPAN, 0xFFFFFFF0u);
    const auto blocks = CutIntoBlocks(stream);
    std::vector<TestResource> resources = {{Named("ZEFAFILE"), Named("BLOCK0"), 0x411, blocks[0]},
                                           {Named("ZEFAFILE"), Named("BLOCK1"), 0x411, blocks[1]}};
    for (int i = 2; i < 2000; ++i) resources.push_back({Named("ZEFAFILE"), Named("BLOCK" + std::to_string(i)), 0x411, {0}});
    BuiltPe pe = BuildPe(resources, false);
    for (int i = 2; i < 2000; ++i) {
      PutU32(pe.bytes, pe.dataEntries[i], GetU32(pe.bytes, pe.dataEntries[1]));
      PutU32(pe.bytes, pe.dataEntries[i] + 4, GetU32(pe.bytes, pe.dataEntries[1] + 4));
    }
    Write(dir + "/shared_blocks.exe", pe.bytes);
  }
  {
    const std::vector<std::uint8_t> stream = ClaimingStream(16, 0xFFFFFFF0u);
    Write(dir + "/huge.kvs", stream);
    Extend(dir + "/huge.kvs", 1ull << 32);
    mkdir((dir + "/huge_folder").c_str(), 0755);
    Write(dir + "/huge_folder/BLOCK0", stream);
    Extend(dir + "/huge_folder/BLOCK0", 1ull << 32);
    Write(dir + "/endless_key", {});
    Extend(dir + "/endless_key", 1ull << 30);
  }
  return 0;
}
