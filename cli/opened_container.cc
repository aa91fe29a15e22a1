#include "cli/opened_container.h"

#include <iostream>
#include <memory>

#include "cli/exit_status.h"
#include "executable/executable_block_source.h"
#include "container/container_header.h"
#include "container/name_key.h"
#include "cli/name_key_choice.h"
#include "cli/printable_text.h"

namespace kovessa::cli {

OpenedContainer::~OpenedContainer() {
  if (context) CloseBlock(*context);
}

int OpenContainer(const std::string& path, const std::string& nameKey, OpenedContainer& opened, bool settleNameKey) {
  const bool givenKey = !nameKey.empty() && !IsAutoNameKey(nameKey);
  if (givenKey && !IsValidNameKey(nameKey.c_str())) {
    std::cerr << "kovessa: a name key is exactly 16 printable ASCII characters, or auto\n";
    return EXIT_UNUSABLE;
  }
  opened.nameKey = nameKey;
  if (givenKey) opened.context->nameKey = opened.nameKey.c_str();
  opened.detected = DetectContainer(path);
  if (opened.detected.error != DetectError::None) {
    std::cerr << "kovessa: " << PrintableHost(opened.detected.message) << "\n";
    return EXIT_UNUSABLE;
  }
  if (!OpenBlock(*opened.context, *opened.detected.source, "BLOCK0", BLOCK_TYPE)) {
    const std::string refused = RefusedBlocksNote(opened.detected);
    std::cerr << "kovessa: " << PrintableHost(path) << ": the first block of the container cannot be read"
              << (refused.empty() ? "" : ": " + refused) << "\n";
    return EXIT_UNUSABLE;
  }
  // A file that is neither an executable nor a folder is taken for a raw stream; when it does
  // not begin like a container, it holds none (rather than a damaged one).
  if (opened.detected.format == ContainerFormat::RawStream && !LooksLikeContainerHeader(*opened.context)) {
    std::cerr << "kovessa: " << PrintableHost(path)
              << ": not a container (neither an executable with container resources, nor a folder of block"
                 " files, nor a container stream)\n";
    return EXIT_UNUSABLE;
  }
  if (settleNameKey) SettleNameKey(path, nameKey, opened);
  return 0;
}

std::string RefusedBlocksNote(const DetectedContainer& container) {
  if (container.source == nullptr) return "";
  const auto* executable = dynamic_cast<const ExecutableBlockSource*>(container.source.get());
  std::uint32_t number = 0;
  if (executable == nullptr || !executable->FirstSharedBlock(number)) return "";
  return "BLOCK" + std::to_string(number) +
         " shares its bytes with another block, which no container does; such blocks are not read";
}

std::uint64_t StreamLength(const ContainerContext& context) {
  auto header = std::make_unique<ContainerHeader>();
  if (ReadContainerHeader(context, context.nameKey, *header) != HeaderStatus::Ok) return 0;
  return static_cast<std::uint64_t>(header->data.position - StartHeaderCursor(context).position) + DataLength(*header);
}

}  // namespace kovessa::cli
