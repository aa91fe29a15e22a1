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
#include "container/name_key.h"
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

// A name key known before any recovery: the build's own, or one the user named.
struct KnownKey {
  std::string key;
  bool own = false;
  namekey::NameFit fit;
};

// Reads the evidence of one container; reports on standard error why it cannot be used.
bool ReadEvidence(const std::string& path, const std::vector<namekey::PaddedKey>& keys, bool reportKeys,
                  namekey::ContainerEvidence& evidence) {
  OpenedContainer opened;
  if (OpenContainer(path, "", opened, false) != 0) return false;
  namekey::GatheredEvidence gathered;
  if (namekey::GatherContainerEvidence(*opened.context, *opened.detected.source, keys, gathered) !=
      namekey::EvidenceStatus::Ok) {
    std::cerr << "kovessa: " << PrintableHost(path) << ": the container header is damaged\n";
    return false;
  }
  if (reportKeys && !keys.empty() && gathered.keyIndex < 0) {
    std::cerr << "kovessa: " << PrintableHost(path) << ": no given key opens it; its names alone count\n";
  } else if (reportKeys && gathered.dataDamaged) {
    std::cerr << "kovessa: " << PrintableHost(path) << ": its data is damaged; some files' contents do not count\n";
  }
  evidence = std::move(gathered.evidence);
  return true;
}

void PrintContainer(const std::string& path, double confidence, const namekey::ContainerEvidence& evidence,
                    const std::string& key) {
  std::cout << PrintableHost(path) << "\t" << std::lround(100 * confidence) << "%";
  for (const namekey::NameEvidence& name : evidence.names) {
    std::cout << "\t" << PrintableCp932(namekey::UnscrambleWithKey(name.stored, key));
  }
  std::cout << "\n";
}

}  // namespace

// The containers are read twice, one at a time: first for the evidence (which keeps a bounded
// amount), then to print their names under the key. Nothing per container is kept between.
int RunNameKey(const NameKeyOptions& options) {
  std::vector<KnownKey> known{{BuildNameKey(), true, {}}};
  for (const std::string& given : options.nameKeys) {
    if (!IsValidNameKey(given.c_str())) {
      std::cerr << "kovessa: a name key is exactly 16 printable ASCII characters\n";
      return EXIT_UNUSABLE;
    }
    known.push_back({given, false, {}});
  }
  std::vector<namekey::PaddedKey> keys;
  const bool keysUsable = CollectKeys(options, keys);
  if (!keysUsable) {
    for (auto& key : keys) key.fill(0);
    return EXIT_UNUSABLE;
  }
  bool allUsed = true;
  std::vector<bool> usable(options.containers.size(), false);
  namekey::NameKeyEvidence pooled;
  for (std::size_t c = 0; c < options.containers.size(); ++c) {
    namekey::ContainerEvidence evidence;
    if (!ReadEvidence(options.containers[c], keys, true, evidence)) {
      allUsed = false;
      continue;
    }
    usable[c] = true;
    pooled.Add(evidence);
    for (KnownKey& candidate : known) {
      for (const namekey::NameEvidence& name : evidence.names) {
        namekey::AddToFit(candidate.fit, namekey::UnscrambleWithKey(name.stored, candidate.key));
      }
    }
  }
  for (auto& key : keys) key.fill(0);
  if (std::find(usable.begin(), usable.end(), true) == usable.end()) {
    std::cerr << "kovessa: no container could be read\n";
    return EXIT_UNUSABLE;
  }

  // A known key whose names look right is kept: of all keys, it is the one these containers
  // most likely came with. The one whose names are likeliest wins.
  const KnownKey* kept = nullptr;
  for (const KnownKey& candidate : known) {
    if (candidate.fit.names == 0 || !namekey::Fits(candidate.fit)) continue;
    if (kept == nullptr || candidate.fit.logProbability > kept->fit.logProbability) kept = &candidate;
  }
  namekey::RecoveredKey recovered;
  if (kept != nullptr) {
    recovered.key = kept->key;
  } else {
    recovered = namekey::RecoverNameKey(pooled);
  }
  std::cout << recovered.key << "\n";
  double confidenceSum = 0;
  std::size_t names = 0;
  for (std::size_t c = 0; c < options.containers.size(); ++c) {
    if (!usable[c]) continue;
    namekey::ContainerEvidence evidence;
    if (!ReadEvidence(options.containers[c], {}, false, evidence)) {
      allUsed = false;
      continue;
    }
    double containerSum = 0;
    if (kept != nullptr) {
      containerSum = static_cast<double>(evidence.names.size());
    } else {
      for (double confidence : namekey::NameConfidences(recovered, evidence)) containerSum += confidence;
    }
    confidenceSum += containerSum;
    names += evidence.names.size();
    PrintContainer(options.containers[c],
                   evidence.names.empty() ? 1.0 : containerSum / static_cast<double>(evidence.names.size()), evidence,
                   recovered.key);
  }
  if (kept != nullptr) {
    std::cerr << "kovessa: " << (kept->own ? "the build's own name key" : "the given name key")
              << " already fits these containers: their names look right under it\n";
    return allUsed ? 0 : EXIT_UNUSABLE;
  }
  namekey::SettleConfidence(recovered, confidenceSum, names);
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
