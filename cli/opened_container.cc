#include "cli/opened_container.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "cli/exit_status.h"
#include "executable/executable_block_source.h"
#include "container/block_stream.h"
#include "container/container_header.h"
#include "container/name_key.h"
#include "cli/name_key_choice.h"
#include "cli/printable_text.h"

namespace kovessa::cli {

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
  if (!OpenSession(*opened.session, *opened.detected.source)) {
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

int ReadHeaderOf(const OpenedContainer& opened, const std::string& path, ContainerHeader& header) {
  if (ReadContainerHeader(*opened.context, opened.context->nameKey, header) == HeaderStatus::Ok) return 0;
  ComplainAboutHeader(path, *opened.context);
  return EXIT_UNUSABLE;
}

int ChooseFilesOf(const OpenedContainer& opened, const std::string& path, const std::vector<std::string>& wanted,
                  FileChoice& choice) {
  auto header = std::make_unique<ContainerHeader>();
  if (int status = ReadHeaderOf(opened, path, *header)) return status;
  choice = ChooseFiles(*header, wanted);
  if (!wanted.empty() && !choice.Any()) {
    ReportUnmatched(choice);
    return EXIT_UNUSABLE;
  }
  return 0;
}

void ComplainAboutHeader(const std::string& path, const ContainerContext& context) {
  auto header = std::make_unique<ContainerHeader>();
  if (ReadContainerHeader(context, context.nameKey, *header) == HeaderStatus::TooManyFiles) {
    std::cerr << "kovessa: " << PrintableHost(path) << ": more files than the format allows (" << header->fileCount
              << "; at most " << MAX_FILE_COUNT << ")\n";
    return;
  }
  std::cerr << "kovessa: " << PrintableHost(path) << ": the container header is damaged\n";
}

StreamExtent MeasureStream(OpenedContainer& opened) {
  const ContainerContext& context = *opened.context;
  const std::uint64_t length = StreamLength(context);
  if (length <= std::min<std::uint64_t>(context.blockSize, BLOCK_SPAN)) return StreamExtent::Whole;
  if (context.blockSize < BLOCK_SPAN) return StreamExtent::EndsEarly;
  // Every later block carries BLOCK_SPAN bytes of the stream, the last one what is left.
  char name[16];
  for (std::uint64_t done = BLOCK_SPAN, number = 1; done < length; done += BLOCK_SPAN, ++number) {
    FormatBlockName(static_cast<std::uint32_t>(number), name);
    const BlockView block = opened.detected.source->Acquire(name, BLOCK_TYPE);
    if (block.handle == 0) return StreamExtent::BlockMissing;
    const std::size_t size = block.size;
    opened.detected.source->Release(block);
    if (size < std::min<std::uint64_t>(BLOCK_SPAN, length - done)) return StreamExtent::EndsEarly;
  }
  return StreamExtent::Whole;
}

void ComplainAboutCut(const std::string& path, const DetectedContainer& container, StreamExtent extent) {
  const std::string refused = RefusedBlocksNote(container);
  std::cerr << "kovessa: " << PrintableHost(path) << ": the container is cut short: "
            << (extent == StreamExtent::BlockMissing ? "a block of its data is missing"
                                                     : "its data ends before its header says")
            << (refused.empty() ? "" : ": " + refused) << "\n";
}

void ComplainAboutStreamEnd(const std::string& path, OpenedContainer& opened) {
  StreamExtent extent = StreamExtent::BlockMissing;
  if (OpenBlock(*opened.context, *opened.detected.source, "BLOCK0", BLOCK_TYPE)) extent = MeasureStream(opened);
  // The blocks are whole, yet the stream ended: a block gave fewer bytes when it was read.
  ComplainAboutCut(path, opened.detected, extent == StreamExtent::Whole ? StreamExtent::EndsEarly : extent);
}

}  // namespace kovessa::cli
