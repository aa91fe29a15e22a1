// Writes the containers of the end-to-end tests of Kovessa.exe. For each container, a folder
// OUT/<name> with its blocks (BLOCK0, BLOCK1, ...), the resource script "blocks.rc" that embeds
// them as "ZEFAFILE" resources, and expected/ with every stored file under its UTF-8 name, in
// the order of the container (expected/ORDER lists the names).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "creator/container_writer.h"
#include "text/code_page.h"

namespace {

using kovessa::ContainerFile;
using kovessa::ContainerRecipe;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> PseudoRandom(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 23);
  }
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// `keptBlocks` < 0 keeps every block; otherwise only the first `keptBlocks` are embedded.
void WriteContainer(const std::filesystem::path& out, const std::string& name, const ContainerRecipe& recipe,
                    int keptBlocks = -1) {
  const std::filesystem::path folder = out / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "expected");
  const auto blocks = kovessa::CutIntoBlocks(kovessa::WriteContainerStream(recipe));
  std::string script;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (keptBlocks >= 0 && i >= static_cast<std::size_t>(keptBlocks)) {
      break;
    }
    const std::string block = "BLOCK" + std::to_string(i);
    WriteFile(folder / block, blocks[i]);
    script += block + " ZEFAFILE \"" + block + "\"\n";
  }
  if (script.empty()) {
    script = "NOBLOCK RCDATA { 0 }\n";  // windres wants at least one resource
  }
  std::ofstream(folder / "blocks.rc") << script;
  std::string order;
  for (const ContainerFile& file : recipe.files) {
    std::string utf8;
    if (!kovessa::Cp932ToUtf8(file.name, utf8)) {
      throw std::runtime_error("stored name is not code page 932");
    }
    WriteFile(folder / "expected" / utf8, file.data);
    order += utf8 + "\n";
  }
  std::ofstream(folder / "expected" / "ORDER") << order;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_windows_test_containers OUT\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  try {
    // Compressed, three blocks, names with a 0x5C second byte and half-width katakana, an empty
    // file; the title is Japanese.
    ContainerRecipe main;
    main.flags = kovessa::COMPRESSED_FLAG;
    main.title = "\x83\x65\x83\x58\x83\x67\x97\x65\x8a\xed";  // "テスト容器"
    main.key = "Correct Key 16by";
    main.keyLength = 16;
    main.files = {
        {"readme.txt", Bytes("Kovessa end-to-end test.\r\nThe first file of the main container.\r\n")},
        {"\x95\x5c\x8e\xa6.txt", Bytes(std::string(3000, 'x') + "\x95\x5c\x8e\xa6\r\n")},  // "表示.txt"
        {"\xc3\xde\xb0\xc0.bin", PseudoRandom(150000, 7)},                                // "ﾃﾞｰﾀ.bin"
        {"empty.dat", {}},
    };
    WriteContainer(out, "main", main);

    // Uncompressed, a short key (five packed bits per byte); its second file runs into BLOCK1,
    // which the program does not carry.
    ContainerRecipe broken;
    broken.title = "Broken";
    broken.key = "short";
    broken.keyLength = 5;
    broken.files = {
        {"first.txt", Bytes("Written before the missing block.\r\n")},
        {"second.bin", PseudoRandom(100000, 11)},
    };
    WriteContainer(out, "broken", broken, 1);

    // Names that need numbered short names (the rename program gives them back), one that
    // already fits, and a code page 932 name; uncompressed. The first file is longer than one
    // wipe buffer and not a multiple of it.
    ContainerRecipe names;
    names.title = "Long names";
    names.key = "Long Names Key";
    names.keyLength = 16;
    names.files = {
        {"Annual report 1998.doc", PseudoRandom(600, 3)},
        {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\xcc\xa7\xb2\xd9.txt",  // "日本語のﾌｧｲﾙ.txt"
         Bytes("\x93\xfa\x96\x7b\x8c\xea\r\n")},
        {"READMEFIRSTPLEASE", Bytes("Read me first, please.\r\n")},
        {"readme.txt", Bytes("A name that fits as it is.\r\n")},
    };
    WriteContainer(out, "names", names);

    // For a disk that fills up part-way: a small file, one that does not fit, one after it;
    // uncompressed, with the real rename program.
    ContainerRecipe full;
    full.title = "Full disk";
    full.key = "Full Disk Key";
    full.keyLength = 16;
    full.files = {
        {"First file.txt", Bytes(std::string(3000, 'f') + "\r\n")},
        {"big.bin", PseudoRandom(400000, 5)},
        {"after.txt", Bytes("Never reached.\r\n")},
    };
    WriteContainer(out, "full", full);

    // Compressed, with a stored file named like a temporary file of earlier versions.
    ContainerRecipe tempname;
    tempname.flags = kovessa::COMPRESSED_FLAG;
    tempname.title = "Temporary name";
    tempname.key = "Temp Name Key";
    tempname.keyLength = 16;
    tempname.files = {
        {"ZEF18~40.TMP", Bytes(std::string(5000, 't') + "\r\nA stored file of this name.\r\n")},
        {"other.txt", Bytes(std::string(7000, 'o') + "\r\n")},
    };
    WriteContainer(out, "tempname", tempname);

    // Eleven blocks, to watch the window while it works.
    ContainerRecipe large;
    large.title = "Large";
    large.key = "Large Key";
    large.keyLength = 16;
    large.files = {{"large.bin", PseudoRandom(700000, 13)}, {"small.txt", Bytes("After the large one.\r\n")}};
    WriteContainer(out, "large", large);

    // To be stopped part-way: a small file with a long name, one of 23 blocks, one after it;
    // uncompressed, with the real rename program.
    ContainerRecipe stop;
    stop.title = "Stop";
    stop.key = "Stop Key";
    stop.keyLength = 16;
    stop.files = {
        {"First file.txt", Bytes(std::string(2000, 's') + "\r\n")},
        {"large.bin", PseudoRandom(1500000, 19)},
        {"last.txt", Bytes("Never reached.\r\n")},
    };
    WriteContainer(out, "stop", stop);

    // A long-named file whose every piece can be looked for on the disk after its wipe.
    ContainerRecipe secret;
    secret.title = "Secret";
    secret.key = "Secret Key";
    secret.keyLength = 16;
    secret.files = {{"deBruijn secret.bin", PseudoRandom(300000, 17)}};
    WriteContainer(out, "secret", secret);

    // No block at all: the program cannot open "BLOCK0".
    WriteContainer(out, "noblock", broken, 0);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_windows_test_containers: %s\n", error.what());
    return 1;
  }
  return 0;
}
