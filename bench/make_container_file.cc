// Writes a large container for the measurements of the tool: N MiB of random or text-like
// bytes in one file, as a raw stream or inside a PE executable.
//
//   make_container_file OUT MIB {noise|text} {plain|compressed} {stream|pe} KEY
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "bench/text_corpus.h"
#include "container/block_stream.h"
#include "container/container_context.h"
#include "creator/container_writer.h"
#include "tests/executable/executable_builder.h"

int main(int argc, char** argv) {
  using namespace kovessa;
  if (argc != 7) {
    std::fprintf(stderr, "usage: make_container_file OUT MIB {noise|text} {plain|compressed} {stream|pe} KEY\n");
    return 2;
  }
  const std::size_t size = std::strtoul(argv[2], nullptr, 10) << 20;
  std::vector<std::uint8_t> data;
  if (std::strcmp(argv[3], "text") == 0) {
    data = MakeTextCorpus(size, 11);
  } else {
    std::mt19937 random(11);
    data.resize(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
  }
  ContainerRecipe recipe;
  recipe.flags = std::strcmp(argv[4], "compressed") == 0 ? COMPRESSED_FLAG : 0;
  recipe.key = argv[6];
  recipe.files = {{"payload.bin", std::move(data)}};
  std::vector<std::uint8_t> out = WriteContainerStream(recipe);
  if (std::strcmp(argv[5], "pe") == 0) {
    std::vector<testing::TestResource> resources;
    const auto blocks = CutIntoBlocks(out);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      char name[16];
      FormatBlockName(static_cast<std::uint32_t>(i), name);
      resources.push_back({testing::Named("ZEFAFILE"), testing::Named(name), 0, blocks[i]});
    }
    out = testing::BuildPe(resources, false).bytes;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return file ? 0 : 1;
}
