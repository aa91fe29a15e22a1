#include "cli/name_key_choice.h"

#include <cmath>
#include <iostream>
#include <memory>

#include "cli/opened_container.h"
#include "cli/printable_text.h"
#include "container/container_header.h"
#include "container/name_key.h"
#include "namekey/container_evidence.h"
#include "namekey/key_recovery.h"

namespace kovessa::cli {

bool IsAutoNameKey(const std::string& nameKey) { return nameKey == AUTO_NAME_KEY; }

void SettleNameKey(const std::string& path, const std::string& requested, OpenedContainer& opened) {
  ContainerContext& context = *opened.context;
  if (IsAutoNameKey(requested)) {
    namekey::GatheredEvidence gathered;
    if (namekey::GatherContainerEvidence(context, *opened.detected.source, {}, gathered) !=
        namekey::EvidenceStatus::Ok) {
      return;  // the command reports the damaged header itself
    }
    // The build's own key is what a container most likely comes with: kept unless its names
    // look wrong and another key gives names the recovery can vouch for.
    const namekey::ChosenKey chosen = namekey::ChooseNameKey(gathered.evidence, BuildNameKey());
    if (chosen.known) {
      std::vector<std::string> names;
      for (const namekey::NameEvidence& name : gathered.evidence.names) {
        names.push_back(namekey::UnscrambleWithKey(name.stored, BuildNameKey()));
      }
      std::cerr << "kovessa: " << PrintableHost(path) << ": name key: the build's own"
                << (namekey::NamesFitKey(names) ? " (its names look right under it)\n"
                                                 : " (no other key gives names that can be trusted more)\n");
      return;
    }
    const namekey::RecoveredKey& recovered = chosen.recovered;
    // Positions no name reaches change nothing; the build's bytes stand in for them.
    opened.nameKey = recovered.key;
    for (int p = 0; p < namekey::KEY_POSITIONS; ++p) {
      if (!recovered.known[p]) opened.nameKey[p] = BuildNameKey()[p];
    }
    context.nameKey = opened.nameKey.c_str();
    std::cerr << "kovessa: " << PrintableHost(path) << ": name key recovered from the names: " << recovered.key
              << " (confidence " << std::lround(100 * recovered.confidence) << "%)\n";
    if (recovered.thin) {
      std::cerr << "kovessa: the names are too little evidence to trust this key; the names below may be"
                   " wrong (kovessa name-key with more containers of the same build does better)\n";
    }
    return;
  }
  auto header = std::make_unique<ContainerHeader>();
  if (ReadContainerHeader(context, context.nameKey, *header) != HeaderStatus::Ok) return;
  std::vector<std::string> names;
  for (int i = 0; i < header->fileCount; ++i) {
    // The whole stored length: a zero byte inside a name is itself a sign of the wrong key.
    names.emplace_back(header->files[i].name, header->files[i].nameLength);
  }
  if (!namekey::NamesLookRight(names)) {
    std::cerr << "kovessa: the names do not look right: the container may come from another build;"
                 " try `kovessa name-key`\n";
  }
}

}  // namespace kovessa::cli
