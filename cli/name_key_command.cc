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
  bool printable = true;  // every name under it is printable ASCII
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

// The containers, read again one at a time after the first pass; those that cannot be read now
// are reported and marked.
class ContainerPass {
 public:
  ContainerPass(const std::vector<std::string>& paths, std::vector<bool>& usable, bool& allUsed)
      : paths_(paths), usable_(usable), allUsed_(allUsed) {}

  template <typename Visit>
  void Run(Visit visit) {
    for (std::size_t c = 0; c < paths_.size(); ++c) {
      if (!usable_[c]) continue;
      namekey::ContainerEvidence evidence;
      if (!ReadEvidence(paths_[c], {}, false, evidence)) {
        usable_[c] = false;
        allUsed_ = false;
        continue;
      }
      visit(paths_[c], evidence);
    }
  }

 private:
  const std::vector<std::string>& paths_;
  std::vector<bool>& usable_;
  bool& allUsed_;
};

double MeanOf(const std::vector<double>& values) {
  double sum = 0;
  for (double value : values) sum += value;
  return values.empty() ? 1.0 : sum / static_cast<double>(values.size());
}

}  // namespace

// The containers are read one at a time, several times: for the evidence (which keeps a bounded
// amount), to judge the key found, and to print their names under it. Nothing per container is
// kept between passes but whether it could be read.
int RunNameKey(const NameKeyOptions& options) {
  std::vector<KnownKey> known{{BuildNameKey(), true, {}, true}};
  for (const std::string& given : options.nameKeys) {
    if (!IsValidNameKey(given.c_str())) {
      std::cerr << "kovessa: a name key is exactly 16 printable ASCII characters\n";
      return EXIT_UNUSABLE;
    }
    known.push_back({given, false, {}, true});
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
        const std::string plain = namekey::UnscrambleWithKey(name.stored, candidate.key);
        namekey::AddToFit(candidate.fit, plain);
        candidate.printable = candidate.printable && std::all_of(plain.begin(), plain.end(), [](char byte) {
                                return byte >= 0x20 && byte <= 0x7E;
                              });
      }
    }
  }
  for (auto& key : keys) key.fill(0);
  if (std::find(usable.begin(), usable.end(), true) == usable.end()) {
    std::cerr << "kovessa: no container could be read\n";
    return EXIT_UNUSABLE;
  }
  ContainerPass pass(options.containers, usable, allUsed);
  const bool fewBytes = pooled.NameBytes() < namekey::THIN_NAME_BYTES;

  // A known key whose names look right is kept: of all keys, it is the one these containers most
  // likely came with. The one whose names are likeliest wins. A few name bytes fit a wrong key
  // as well, so then the recovery decides, and says that the known key fits too.
  const KnownKey* kept = nullptr;
  for (const KnownKey& candidate : known) {
    if (candidate.fit.names == 0 || !namekey::Fits(candidate.fit)) continue;
    if (kept == nullptr || candidate.fit.logProbability > kept->fit.logProbability) kept = &candidate;
  }
  namekey::RecoveredKey recovered;
  if (kept == nullptr || fewBytes) {
    const KnownKey* fitting = kept;
    kept = nullptr;
    recovered = namekey::RecoverNameKey(pooled);
    double confidenceSum = 0;
    std::size_t names = 0;
    pass.Run([&](const std::string&, const namekey::ContainerEvidence& evidence) {
      for (double confidence : namekey::NameConfidences(recovered, evidence)) confidenceSum += confidence;
      names += evidence.names.size();
    });
    namekey::SettleConfidence(recovered, confidenceSum, names);
    if (fewBytes && fitting != nullptr) {
      std::cerr << "kovessa: " << (fitting->own ? "the build's own name key" : "the given name key") << " ("
                << fitting->key << ") fits these names too; they are too few to tell the keys apart\n";
    } else if (recovered.thin) {
      for (const KnownKey& candidate : known) {
        if (!candidate.printable) continue;
        std::cerr << "kovessa: " << (candidate.own ? "the build's own name key" : "the given name key") << " ("
                  << candidate.key << ") gives printable names too; with evidence this thin it may be the right one\n";
      }
    }
  }
  if (kept != nullptr) {
    std::cout << kept->key << "\n";
    pass.Run([&](const std::string& path, const namekey::ContainerEvidence& evidence) {
      PrintContainer(path, 1.0, evidence, kept->key);
    });
    std::cerr << "kovessa: " << (kept->own ? "the build's own name key" : "the given name key")
              << " already fits these containers: their names look right under it\n";
    return allUsed ? 0 : EXIT_UNUSABLE;
  }
  std::cout << recovered.key << "\n";
  pass.Run([&](const std::string& path, const namekey::ContainerEvidence& evidence) {
    PrintContainer(path, MeanOf(namekey::NameConfidences(recovered, evidence)), evidence, recovered.key);
  });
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
