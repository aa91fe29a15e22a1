// How often an unknown name key is recovered well enough that names come out exactly right, and
// whether the stated confidence is the share that does.
//
// Each trial writes containers with a random name key, a random container key and names of one
// kind, with file data that starts as files of each name's extension do. Then it recovers the
// key from the containers alone (names only) or with the container keys (names and the first
// bytes of the data), and counts the names that come out byte for byte, beside the confidence
// stated for them. Kinds: every KIND of a list of "KIND<tab>NAME" lines ("series" names hold '#'
// for the digits of consecutive numbers), one kind for a list of plain names, and random bytes.
// It also writes containers with the build's own name key and counts how often that key is kept
// (as `--name-key auto` and `name-key` keep it).
//
// Usage: name_key_bench [TRIALS] [NAME_LIST...]   (default: 300, the four lists in namekey/data)
//        NK_SHOW=1 name_key_bench ...             also prints each name beside what came out
//        NK_FEATURES=FILE name_key_bench ...      also writes each name's judgement, for fitting
//                                                 the confidence (tools/name_model/fit_confidence.py)
//        NK_SINGLE=1 name_key_bench ...           single containers only (a third of the time)
#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/text_corpus.h"
#include "container/container_context.h"
#include "container/name_key.h"
#include "creator/container_writer.h"
#include "namekey/container_evidence.h"
#include "namekey/key_recovery.h"
#include "namekey/name_model.h"

namespace {

using namespace kovessa;
using namespace kovessa::namekey;

// Names by kind: a list of "KIND<tab>NAME" lines, or of plain names (one kind, named after the file).
std::map<std::string, std::vector<std::string>> ReadKinds(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  std::map<std::string, std::vector<std::string>> kinds;
  std::string plainKind = path.substr(path.find_last_of('/') + 1);
  plainKind = plainKind.substr(0, plainKind.find('.'));
  std::string line;
  while (std::getline(input, line)) {
    const std::size_t tab = line.find('\t');
    std::string kind = tab == std::string::npos ? plainKind : line.substr(0, tab);
    std::string name = tab == std::string::npos ? line : line.substr(tab + 1);
    if (!name.empty() && name.size() <= MAX_STORED_NAME_LENGTH - 6) kinds[kind].push_back(name);
  }
  return kinds;
}

// A series name with its '#' run replaced by `number`, zero-padded to the run's width.
std::string SeriesName(const std::string& pattern, int number) {
  const std::size_t first = pattern.find('#');
  if (first == std::string::npos) return pattern;
  const std::size_t width = pattern.find_first_not_of('#', first) - first;
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return pattern.substr(0, first) + digits + pattern.substr(first + width);
}

std::string RandomPrintable(std::mt19937& random, std::size_t length);

// The names of one container of this kind: consecutive numbers of one series, random bytes, or
// names drawn from the list.
std::vector<std::string> DrawNames(const std::string& kind, const std::vector<std::string>& pool, int count,
                                   std::mt19937& random) {
  std::vector<std::string> names;
  if (kind == "random") {
    for (int n = 0; n < count; ++n) names.push_back(RandomPrintable(random, 6 + random() % 14));
    return names;
  }
  if (kind == "series") {
    const std::string& pattern = pool[random() % pool.size()];
    const int start = static_cast<int>(random() % 3);
    for (int n = 0; n < count; ++n) names.push_back(SeriesName(pattern, start + n));
    return names;
  }
  for (int n = 0; n < count; ++n) names.push_back(pool[random() % pool.size()]);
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

ContainerEvidence WriteAndGather(const std::vector<std::string>& names, const std::string& nameKey, bool withKeys,
                                 std::mt19937& random) {
  ContainerRecipe recipe;
  recipe.nameKey = nameKey;
  recipe.key = RandomPrintable(random, 4 + random() % 12);
  recipe.flags = (random() & 1) ? COMPRESSED_FLAG : 0;
  for (const std::string& name : names) recipe.files.push_back({name, MakeFileData(name, random)});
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
  return std::move(gathered.evidence);
}

std::FILE* features = nullptr;
bool showNames = false;  // NK_SHOW: each name beside what came out

// One trial: `containers` containers of `perContainer` names of one kind, all with one name key.
void Trial(const std::string& kind, const std::vector<std::string>& pool, int containers, int perContainer,
           bool withKeys, std::mt19937& random, Tally& tally) {
  const std::string nameKey = RandomPrintable(random, 16);
  std::vector<ContainerEvidence> evidence;
  std::vector<std::vector<std::string>> plain;
  for (int c = 0; c < containers; ++c) {
    plain.push_back(DrawNames(kind, pool, perContainer, random));
    evidence.push_back(WriteAndGather(plain.back(), nameKey, withKeys, random));
  }
  const auto start = std::chrono::steady_clock::now();
  const RecoveredKey recovered = RecoverNameKey(evidence);
  tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++tally.runs;
  tally.thin += recovered.thin ? 1 : 0;
  for (std::size_t c = 0; c < evidence.size(); ++c) {
    for (std::size_t n = 0; n < evidence[c].names.size(); ++n) {
      const bool exact = UnscrambleWithKey(evidence[c].names[n].stored, recovered.key) == plain[c][n];
      ++tally.names;
      tally.confidence += recovered.nameConfidence[c][n];
      tally.exact += exact ? 1 : 0;
      if (showNames) {
        std::printf("  %s %s -> %s\n", exact ? "=" : "x", plain[c][n].c_str(),
                    UnscrambleWithKey(evidence[c].names[n].stored, recovered.key).c_str());
      }
      if (features != nullptr) {
        const NameJudgement judgement = JudgeName(recovered, evidence[c].names[n]);
        std::fprintf(features, "%s\t%d\t%d\t%.6f\t%.6f\t%.3f\t%d\t%zu\t%zu\t%.6f\t%.4f\t%.4f\n", kind.c_str(),
                     containers * perContainer, withKeys ? 1 : 0, judgement.logPosterior,
                     judgement.logProbabilityPerByte, recovered.evidenceWeight, exact ? 1 : 0,
                     evidence[c].names[n].stored.size(), recovered.nameBytes, recovered.meanPlausibility,
                     judgement.highByteShare, judgement.wordShare);
      }
    }
  }
}

// Whether the build's own key is kept for a container of these names, as `--name-key auto` decides.
bool OwnKeyKept(const ContainerEvidence& evidence, const std::string& key) { return ChooseNameKey(evidence, key).known; }

void PrintRow(const std::string& kind, const char* setting, bool withKeys, const Tally& tally) {
  const double exact = 100.0 * static_cast<double>(tally.exact) / static_cast<double>(tally.names);
  const double stated = 100.0 * tally.confidence / static_cast<double>(tally.names);
  std::printf("%-8s %-16s %-7s %6zu %8.1f%% %8.1f%% %+7.1f %5.0f%% %8.2f\n", kind.c_str(), setting,
              withKeys ? "+ keys" : "names", tally.names, exact, stated, stated - exact,
              100.0 * static_cast<double>(tally.thin) / static_cast<double>(tally.runs),
              1000.0 * tally.seconds / static_cast<double>(tally.runs));
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 300;
  std::vector<std::string> paths;
  for (int i = 2; i < argc; ++i) paths.push_back(argv[i]);
  if (paths.empty()) paths = {KOVESSA_NAME_DATA "/heldout_names.txt", KOVESSA_NAME_DATA "/other_heldout_names.txt",
                              KOVESSA_NAME_DATA "/realistic_names.txt",
                              KOVESSA_NAME_DATA "/european_names.txt"};
  if (const char* path = std::getenv("NK_FEATURES")) features = std::fopen(path, "w");
  showNames = std::getenv("NK_SHOW") != nullptr;
  const bool singleOnly = std::getenv("NK_SINGLE") != nullptr;
  std::map<std::string, std::vector<std::string>> kinds;
  for (const std::string& path : paths) {
    for (auto& [kind, names] : ReadKinds(path)) kinds[kind] = std::move(names);
    std::printf("names from %s\n", path.c_str());
  }
  if (kinds.empty()) {
    std::cerr << "name_key_bench: no names\n";
    return 2;
  }
  kinds["random"] = {};
  std::printf("%d trials per setting; stated - exact: the stated confidence less the share exact, in points\n",
              trials);
  std::printf("%-8s %-16s %-7s %6s %9s %9s %7s %6s %8s\n", "kind", "setting", "evidence", "names", "exact",
              "stated", "gap", "thin", "ms/run");
  struct Setting {
    const char* label;
    int containers;
    int perContainer;
  };
  std::map<std::string, std::size_t> kept;
  std::map<std::string, std::size_t> falselyKept;
  for (const auto& [kind, pool] : kinds) {
    for (const Setting& setting : {Setting{"1 container x 3", 1, 3}, Setting{"pool 5 x 3", 5, 3}}) {
      if (singleOnly && setting.containers > 1) continue;
      for (bool withKeys : {false, true}) {
        std::mt19937 random(12345);
        Tally tally;
        for (int t = 0; t < trials; ++t) Trial(kind, pool, setting.containers, setting.perContainer, withKeys, random, tally);
        PrintRow(kind, setting.label, withKeys, tally);
      }
    }
    std::mt19937 random(54321);
    for (int t = 0; t < trials; ++t) {
      const std::vector<std::string> names = DrawNames(kind, pool, 1 + static_cast<int>(random() % 5), random);
      kept[kind] += OwnKeyKept(WriteAndGather(names, BuildNameKey(), false, random), BuildNameKey()) ? 1 : 0;
      falselyKept[kind] += OwnKeyKept(WriteAndGather(names, RandomPrintable(random, 16), false, random), BuildNameKey()) ? 1 : 0;
    }
  }
  std::printf("\nthe build's own key, on containers of 1 to 5 names (%d per kind):\n", trials);
  std::printf("%-8s %26s %30s\n", "kind", "kept on its own containers", "kept on another build's");
  for (const auto& [kind, count] : kept) {
    std::printf("%-8s %25.1f%% %29.1f%%\n", kind.c_str(), 100.0 * static_cast<double>(count) / trials,
                100.0 * static_cast<double>(falselyKept[kind]) / trials);
  }
  if (features != nullptr) std::fclose(features);
  return 0;
}
