// A container opened for one command: its block source, its first block open in the context,
// and the name key to read it with.
#pragma once

#include <memory>
#include <string>

#include "container/container_context.h"
#include "executable/container_detect.h"

namespace kovessa::cli {

struct OpenedContainer {
  DetectedContainer detected;
  std::unique_ptr<ContainerContext> context = std::make_unique<ContainerContext>();
  std::string nameKey;

  ~OpenedContainer();
};

// Detects and opens `path` and its "BLOCK0"; `nameKey` empty means the build's, "auto" one
// recovered from the container's names (see SettleNameKey; `settleNameKey` false leaves the
// names unjudged). On failure prints the reason and returns EXIT_UNUSABLE; else 0.
int OpenContainer(const std::string& path, const std::string& nameKey, OpenedContainer& opened,
                  bool settleNameKey = true);

// Why blocks of `container` may be refused although they are there: "" when none is, else a
// clause such as "BLOCK2 shares its bytes with another block", for a message about a missing
// block.
std::string RefusedBlocksNote(const DetectedContainer& container);

// The bytes of the open container's stream, header and data, as its header declares them; 0
// when the header cannot be read.
std::uint64_t StreamLength(const ContainerContext& context);

}  // namespace kovessa::cli
