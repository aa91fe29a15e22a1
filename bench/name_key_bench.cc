// How often an unknown name key is recovered well enough that names come out exactly right.
//
// Each trial writes containers with a random name key, a random container key and names drawn
// from the held-out list (names made from words the model never saw), with file data that
// starts as files of each name's extension do. Then it recovers the key from the containers
// alone (names only) or with the container keys (names and the first bytes of the data), and
// counts the names that come out byte for byte. Prints one line per setting.
//
// Usage: name_key_bench [HELDOUT_NAMES] [TRIALS] [SETTING]   (SETTING: one label, e.g. "1 container x 3")
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/text_corpus.h"
#include "container/container_context.h"
#include "creator/container_writer.h"
#include "namekey/container_evidence.h"
#include "namekey/key_recovery.h"
#include "namekey/name_model.h"

namespace {

using namespace kovessa;
using namespace kovessa::namekey;

std::vector<std::string> ReadNames(const char* path) {
  std::ifstream input(path, std::ios::binary);
  std::vector<std::string> names;
  std::string line;
  while (std::getline(input, line)) {
    if (!line.empty() && line.size() <= MAX_STORED_NAME_LENGTH) names.push_back(line);
  }
  return names;
}

std::string LowerExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The first bytes of a file of this extension, then random or text bytes.
std::vector<std::uint8_t> MakeFileData(const std::string& name, std::mt19937& random) {
  static const std::vector<std::pair<std::vector<std::string>, std::string>> MAGIC = {
      {{"doc", "xls", "ppt"}, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)},
      {{"png"}, std::string("\x89PNG\r\n\x1A\n", 8)},
      {{"pdf"}, "%PDF-1.4\n"},
      {{"zip", "docx", "xlsx", "pptx", "jar"}, std::string("PK\x03\x04\x14\0\0\0", 8)},
      {{"gif"}, "GIF89a"},
      {{"jpg", "jpeg"}, std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
      {{"bmp"}, "BM"},
      {{"exe", "dll"}, "MZ\x90"},
      {{"lzh", "lha"}, "\x2A\x5A-lh5-"},
      {{"wav"}, std::string("RIFF\x24\x08\0\0WAVEfmt ", 16)},
      {{"avi"}, std::string("RIFF\x24\x08\0\0AVI LIST", 16)},
      {{"mid"}, "MThd"},
      {{"mp3"}, "ID3\x03"},
      {{"rtf"}, "{\\rtf1\\ansi"},
      {{"gz", "tgz"}, "\x1F\x8B\x08"},
      {{"psd"}, "8BPS"},
      {{"htm", "html"}, "<html>\n<head>"},
      {{"tif"}, std::string("II*\0", 4)},
      {{"mpg"}, std::string("\0\0\1\xBA", 4)},
  };
  static const std::vector<std::string> TEXT = {"txt", "csv", "log", "ini", "c", "h", "cc", "py", "pl", "sh",
                                                "conf", "md", "rst", "xml", "json", "yml", "yaml", "js",
                                                "css", "mk", "cmake", "in", "am", "pm", "rb", "vim", "el", ""};
  const std::string extension = LowerExtension(name);
  std::vector<std::uint8_t> data;
  bool text = false;
  for (const auto& [extensions, magic] : MAGIC) {
    for (const std::string& e : extensions) {
      if (e == extension) data.assign(magic.begin(), magic.end());
    }
  }
  for (const std::string& e : TEXT) text = text || (e == extension && data.empty());
  const std::size_t size = 64 + random() % 400;
  if (text) return MakeTextCorpus(size, static_cast<std::uint32_t>(random()));
  while (data.size() < size) data.push_back(static_cast<std::uint8_t>(random()));
  return data;
}

std::string RandomPrintable(std::mt19937& random, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(0x20 + random() % 95));
  return text;
}

struct Tally {
  std::size_t names = 0;
  std::size_t exact = 0;
  std::size_t thin = 0;
  std::size_t runs = 0;
  double confidence = 0;
  double seconds = 0;
};

// One trial: `containers` containers of `perContainer` names each, all with one name key.
void Trial(const std::vector<std::string>& pool, int containers, int perContainer, bool withKeys,
           std::mt19937& random, Tally& tally) {
  const std::string nameKey = RandomPrintable(random, 16);
  std::vector<ContainerEvidence> evidence;
  std::vector<std::vector<std::string>> plain;
  for (int c = 0; c < containers; ++c) {
    ContainerRecipe recipe;
    recipe.nameKey = nameKey;
    recipe.key = RandomPrintable(random, 4 + random() % 12);
    recipe.flags = (random() & 1) ? COMPRESSED_FLAG : 0;
    std::vector<std::string> names;
    for (int n = 0; n < perContainer; ++n) {
      ContainerFile file;
      file.name = pool[random() % pool.size()];
      file.data = MakeFileData(file.name, random);
      names.push_back(file.name);
      recipe.files.push_back(std::move(file));
    }
    MemoryBlockSource blocks = MakeContainerBlocks(recipe);
    ContainerContext context;
    OpenBlock(context, blocks, "BLOCK0", BLOCK_TYPE);
    std::vector<PaddedKey> keys;
    if (withKeys) {
      PaddedKey padded{};
      std::copy(recipe.key.begin(), recipe.key.end(), padded.begin());
      PadKey(reinterpret_cast<char*>(padded.data()));
      keys.push_back(padded);
    }
    GatheredEvidence gathered;
    GatherContainerEvidence(context, blocks, keys, gathered);
    CloseBlock(context);
    evidence.push_back(std::move(gathered.evidence));
    plain.push_back(names);
  }
  const auto start = std::chrono::steady_clock::now();
  const RecoveredKey recovered = RecoverNameKey(evidence);
  tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++tally.runs;
  if (getenv("NK_DEBUG2")) {
    double found = 0, truth = 0;
    for (std::size_t c = 0; c < evidence.size(); ++c) for (std::size_t n = 0; n < evidence[c].names.size(); ++n) {
      std::string a = UnscrambleWithKey(evidence[c].names[n].stored, recovered.key);
      found += NameLogProbability((const std::uint8_t*)a.data(), a.size());
      truth += NameLogProbability((const std::uint8_t*)plain[c][n].data(), plain[c][n].size());
    }
    fprintf(stderr, "%s %.2f %.2f\n", recovered.key == nameKey ? "same" : (truth > found + 1e-6 ? "SEARCH" : "model"), found, truth);
  }
  tally.thin += recovered.thin ? 1 : 0;
  for (std::size_t c = 0; c < evidence.size(); ++c) {
    for (std::size_t n = 0; n < evidence[c].names.size(); ++n) {
      ++tally.names;
      tally.confidence += recovered.nameConfidence[c][n];
      if (UnscrambleWithKey(evidence[c].names[n].stored, recovered.key) == plain[c][n]) ++tally.exact;
      else if (getenv("NK_DEBUG")) fprintf(stderr, "%s\t%s\n", plain[c][n].c_str(), UnscrambleWithKey(evidence[c].names[n].stored, recovered.key).c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : KOVESSA_HELDOUT_NAMES;
  const int trials = argc > 2 ? std::atoi(argv[2]) : 300;
  const std::vector<std::string> pool = ReadNames(path);
  if (pool.empty()) {
    std::cerr << "name_key_bench: no names in " << path << "\n";
    return 2;
  }
  std::printf("%zu held-out names from %s, %d trials per setting\n", pool.size(), path, trials);
  std::printf("%-22s %-10s %8s %10s %9s %6s %9s\n", "setting", "evidence", "names", "exact", "mean conf",
              "thin", "ms/run");
  struct Setting {
    const char* label;
    int containers;
    int perContainer;
  };
  for (const Setting& setting : {Setting{"1 container x 1", 1, 1}, Setting{"1 container x 3", 1, 3},
                                 Setting{"1 container x 10", 1, 10}, Setting{"pool 5 containers x 3", 5, 3}}) {
    if (argc > 3 && std::string(argv[3]) != setting.label) continue;
    for (bool withKeys : {false, true}) {
      std::mt19937 random(12345);
      Tally tally;
      for (int t = 0; t < trials; ++t) Trial(pool, setting.containers, setting.perContainer, withKeys, random, tally);
      std::printf("%-22s %-10s %8zu %9.1f%% %8.1f%% %5.0f%% %9.2f\n", setting.label,
                  withKeys ? "+ keys" : "names", tally.names, 100.0 * tally.exact / tally.names,
                  100.0 * tally.confidence / tally.names, 100.0 * tally.thin / tally.runs,
                  1000.0 * tally.seconds / tally.runs);
    }
  }
  return 0;
}
