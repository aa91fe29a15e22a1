#include "cli/opened_container.h"

#include <iostream>
#include <memory>

#include "cli/exit_status.h"
#include "container/container_header.h"
#include "container/name_key.h"
#include "cli/printable_text.h"

namespace kovessa::cli {

OpenedContainer::~OpenedContainer() {
  if (context) CloseBlock(*context);
}

int OpenContainer(const std::string& path, const std::string& nameKey, OpenedContainer& opened) {
  if (!nameKey.empty() && !IsValidNameKey(nameKey.c_str())) {
    std::cerr << "kovessa: a name key is exactly 16 printable ASCII characters\n";
    return EXIT_UNUSABLE;
  }
  opened.nameKey = nameKey;
  if (!nameKey.empty()) opened.context->nameKey = opened.nameKey.c_str();
  opened.detected = DetectContainer(path);
  if (opened.detected.error != DetectError::None) {
    std::cerr << "kovessa: " << PrintableHost(opened.detected.message) << "\n";
    return EXIT_UNUSABLE;
  }
  if (!OpenBlock(*opened.context, *opened.detected.source, "BLOCK0", BLOCK_TYPE)) {
    std::cerr << "kovessa: " << PrintableHost(path) << ": the first block of the container cannot be read\n";
    return EXIT_UNUSABLE;
  }
  return 0;
}

std::uint64_t StreamLength(const ContainerContext& context) {
  auto header = std::make_unique<ContainerHeader>();
  if (ReadContainerHeader(context, context.nameKey, *header) != HeaderStatus::Ok) return 0;
  std::uint64_t length = static_cast<std::uint64_t>(header->data.position - StartHeaderCursor(context).position);
  for (int i = 0; i < header->fileCount; ++i) length += static_cast<std::uint64_t>(header->files[i].size) + header->files[i].fill;
  return length;
}

}  // namespace kovessa::cli
