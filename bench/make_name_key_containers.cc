// Writes COUNT small container streams of one foreign name key, for measuring `kovessa name-key`
// over many containers (time and peak memory): DIR/c00000.kvs ..., each with NAMES files named
// from the held-out list and a little data.
//
//   make_name_key_containers DIR COUNT [NAMES]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "creator/container_writer.h"

int main(int argc, char** argv) {
  using namespace kovessa;
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_name_key_containers DIR COUNT [NAMES]\n");
    return 2;
  }
  const std::string directory = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  const long perContainer = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 3;
  std::vector<std::string> pool;
  std::ifstream input(KOVESSA_NAME_DATA "/heldout_names.txt", std::ios::binary);
  for (std::string line; std::getline(input, line);) {
    if (!line.empty()) pool.push_back(line);
  }
  if (pool.empty()) return 2;
  std::mt19937 random(7);
  for (long c = 0; c < count; ++c) {
    ContainerRecipe recipe;
    recipe.key = "sesame";
    recipe.nameKey = "q7#Lm-Other.Bld!";
    recipe.flags = COMPRESSED_FLAG;
    for (long n = 0; n < perContainer; ++n) {
      const std::string& name = pool[random() % pool.size()];
      recipe.files.push_back({name, std::vector<std::uint8_t>(name.begin(), name.end())});
    }
    char file[32];
    std::snprintf(file, sizeof file, "/c%05ld.kvs", c);
    const std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
    std::ofstream out(directory + file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    if (!out) return 1;
  }
  return 0;
}
