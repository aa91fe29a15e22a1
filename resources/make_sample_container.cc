// Writes the sample container as the file "BLOCK0" into the folder given on the command line
// (a folder of block files that the tool can open, and the resource the program embeds).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "resources/sample_container.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_sample_container FOLDER SAMPLE_KEY\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  const std::vector<std::uint8_t> block = kovessa::SampleBlock0(argv[2]);
  std::ofstream out(std::filesystem::path(argv[1]) / "BLOCK0", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  return out ? 0 : 1;
}
