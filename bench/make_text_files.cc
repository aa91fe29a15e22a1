// Writes COUNT text-like files of MIB MiB each into DIR (text0.txt, text1.txt, ...), each from
// its own seed, for measuring the extraction of compressed containers of many files.
//
//   make_text_files DIR COUNT MIB
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/text_corpus.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_text_files DIR COUNT MIB\n");
    return 2;
  }
  const int count = std::atoi(argv[2]);
  const std::size_t size = std::strtoul(argv[3], nullptr, 10) << 20;
  for (int i = 0; i < count; ++i) {
    const std::vector<std::uint8_t> text = kovessa::MakeTextCorpus(size, static_cast<std::uint32_t>(100 + i));
    std::ofstream file(std::string(argv[1]) + "/text" + std::to_string(i) + ".txt", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
    if (!file) return 1;
  }
  return 0;
}
