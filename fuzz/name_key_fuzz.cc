// Property: recovering a name key from any bytes neither crashes nor runs long, and gives a
// key of 16 bytes with confidences between 0 and 1. The input is one container stream; its
// stored names and (when the key "fuzz" opens it) its files' first bytes are the evidence, and
// the same bytes cut into length-prefixed names form a second container.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "container/key_check.h"
#include "container/container_context.h"
#include "creator/container_writer.h"
#include "namekey/container_evidence.h"
#include "namekey/key_recovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  using namespace kovessa::namekey;
  std::vector<ContainerEvidence> containers(2);

  MemoryBlockSource source;
  source.SetBlocks(CutIntoBlocks(std::vector<std::uint8_t>(data, data + size)));
  ContainerContext context;
  if (!OpenBlock(context, source, "BLOCK0", BLOCK_TYPE)) std::abort();
  PaddedKey key{'f', 'u', 'z', 'z'};
  PadKey(reinterpret_cast<char*>(key.data()));
  GatheredEvidence gathered;
  if (GatherContainerEvidence(context, source, {key}, gathered) == EvidenceStatus::Ok) {
    if (context.blockHandle == 0) std::abort();  // "BLOCK0" is open again
    for (const NameEvidence& name : gathered.evidence.names) {
      if (name.stored.size() > 255 || name.content.size() > CONTENT_PREFIX) std::abort();
    }
    containers[0] = gathered.evidence;
  }
  CloseBlock(context);

  for (std::size_t at = 0; at < size;) {
    const std::size_t length = data[at++];
    const std::size_t taken = length < size - at ? length : size - at;
    containers[1].names.push_back({std::string(reinterpret_cast<const char*>(data + at), taken), ""});
    at += taken;
  }

  const RecoveredKey recovered = RecoverNameKey(containers);
  if (recovered.key.size() != KEY_POSITIONS) std::abort();
  if (recovered.confidence < 0 || recovered.confidence > 1) std::abort();
  for (std::size_t c = 0; c < containers.size(); ++c) {
    if (recovered.nameConfidence[c].size() != containers[c].names.size()) std::abort();
    for (double confidence : recovered.nameConfidence[c]) {
      if (!(confidence >= 0 && confidence <= 1)) std::abort();
    }
  }
  return 0;
}
