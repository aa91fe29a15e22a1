#include "cli/name_key_command.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "cli/container_key.h"
#include "cli/exit_status.h"
#include "cli/line_input.h"
#include "cli/opened_container.h"
#include "cli/printable_text.h"
#include "cli/terminal.h"
#include "namekey/container_evidence.h"
#include "namekey/key_recovery.h"

namespace kovessa::cli {

namespace {

// Every key the options give, padded; cleared by the caller.
bool CollectKeys(const NameKeyOptions& options, std::vector<namekey::PaddedKey>& keys) {
  std::vector<std::string> texts = options.keys;
  for (const std::string& file : options.keyFiles) {
    std::string line;
    if (!ReadKeyFile(file, line)) return false;
    texts.push_back(line);
    std::fill(line.begin(), line.end(), '\0');
  }
  bool usable = true;
  for (std::string& text : texts) {
    namekey::PaddedKey padded{};
    if (usable && PadTypedKey(text, false, reinterpret_cast<char*>(padded.data()))) {
      keys.push_back(padded);
    } else {
      usable = false;
    }
    std::fill(text.begin(), text.end(), '\0');
    padded.fill(0);
  }
  return usable;
}

}  // namespace

int RunNameKey(const NameKeyOptions& options) {
  std::vector<namekey::PaddedKey> keys;
  const bool keysUsable = CollectKeys(options, keys);
  if (!keysUsable) {
    for (auto& key : keys) key.fill(0);
    return EXIT_UNUSABLE;
  }
  bool allUsed = true;
  std::vector<std::string> paths;
  std::vector<namekey::ContainerEvidence> evidence;
  for (const std::string& path : options.containers) {
    OpenedContainer opened;
    if (OpenContainer(path, "", opened, false) != 0) {
      allUsed = false;
      continue;
    }
    namekey::GatheredEvidence gathered;
    if (namekey::GatherContainerEvidence(*opened.context, *opened.detected.source, keys, gathered) !=
        namekey::EvidenceStatus::Ok) {
      std::cerr << "kovessa: " << PrintableHost(path) << ": the container header is damaged\n";
      allUsed = false;
      continue;
    }
    if (!keys.empty() && gathered.keyIndex < 0) {
      std::cerr << "kovessa: " << PrintableHost(path) << ": no given key opens it; its names alone count\n";
    } else if (gathered.dataDamaged) {
      std::cerr << "kovessa: " << PrintableHost(path) << ": its data is damaged; some files' contents do not count\n";
    }
    paths.push_back(path);
    evidence.push_back(std::move(gathered.evidence));
  }
  for (auto& key : keys) key.fill(0);
  if (evidence.empty()) {
    std::cerr << "kovessa: no container could be read\n";
    return EXIT_UNUSABLE;
  }

  const namekey::RecoveredKey recovered = namekey::RecoverNameKey(evidence);
  std::cout << recovered.key << "\n";
  for (std::size_t c = 0; c < evidence.size(); ++c) {
    std::cout << PrintableHost(paths[c]) << "\t" << std::lround(100 * recovered.containerConfidence[c]) << "%";
    for (const namekey::NameEvidence& name : evidence[c].names) {
      std::cout << "\t" << PrintableCp932(namekey::UnscrambleWithKey(name.stored, recovered.key));
    }
    std::cout << "\n";
  }
  const auto unknown = std::count(recovered.known.begin(), recovered.known.end(), false);
  if (unknown > 0 && recovered.nameBytes > 0) {
    std::cerr << "kovessa: " << unknown << " of the 16 key characters are unknown (shown as "
              << namekey::UNKNOWN_KEY_BYTE << "): no name is long enough to reach them\n";
  }
  if (recovered.thin) {
    std::cerr << "kovessa: the evidence is too thin to trust this key (" << recovered.nameBytes
              << " name bytes, confidence " << std::lround(100 * recovered.confidence)
              << "%): give more containers made by the same build, or their keys with -k\n";
  }
  if (!allUsed) return EXIT_UNUSABLE;
  return recovered.thin ? EXIT_THIN_EVIDENCE : 0;
}

}  // namespace kovessa::cli
