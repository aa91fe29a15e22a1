// Writes one container as every kind of source the tool opens, for tests of the tool.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "container/block_stream.h"
#include "creator/container_writer.h"
#include "tests/executable/executable_builder.h"

namespace kovessa::testing {

// Puts the same container bytes on disk as five sources, so that a test can run one check over
// each of them. The stream is built and cut once; the block files and the executables' resources
// come from that one cut, in one loop, under the same names. The paths are returned in the order
// of writing. The caller's folder must exist already, because the raw stream is written before any
// folder is made.
inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The container as each kind of source: a raw stream, a folder of blocks, PE32, PE32+, NE.
inline std::vector<std::filesystem::path> WriteEveryForm(const ContainerRecipe& recipe,
                                                        const std::filesystem::path& folder) {
  const std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  const auto blocks = CutIntoBlocks(stream);
  std::vector<std::filesystem::path> forms;
  WriteFile(folder / "container.kvs", stream);
  forms.push_back(folder / "container.kvs");
  std::filesystem::create_directories(folder / "blocks");
  std::vector<TestResource> resources;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    char name[16];
    FormatBlockName(static_cast<std::uint32_t>(i), name);
    WriteFile(folder / "blocks" / name, blocks[i]);
    resources.push_back({Named("ZEFAFILE"), Named(name), 0x411, blocks[i]});
  }
  forms.push_back(folder / "blocks");
  const std::string decoy = "a decoy string table";
  // Added after the loop under a numbered type, so each executable also holds a resource that is
  // no block, while the folder holds blocks alone.
  resources.push_back({Numbered(6), Numbered(1), 0, {decoy.begin(), decoy.end()}});
  WriteFile(folder / "container32.exe", BuildPe(resources, false).bytes);
  forms.push_back(folder / "container32.exe");
  WriteFile(folder / "container64.exe", BuildPe(resources, true).bytes);
  forms.push_back(folder / "container64.exe");
  WriteFile(folder / "container16.exe", BuildNe(resources, 4).bytes);
  forms.push_back(folder / "container16.exe");
  return forms;
}

}  // namespace kovessa::testing
