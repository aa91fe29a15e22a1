#include "cli/info_command.h"

#include <iostream>
#include <memory>

#include "cli/exit_status.h"
#include "cli/info_json.h"
#include "cli/integrity_report.h"
#include "cli/opened_container.h"
#include "cli/printable_text.h"
#include "container/container_header.h"
#include "container/title.h"

namespace kovessa::cli {

int RunInfo(const InfoOptions& options) {
  OpenedContainer opened;
  if (int status = OpenContainer(options.container, options.nameKey, opened)) return status;
  auto header = std::make_unique<ContainerHeader>();
  // The title as the program shows it: ReadTitle's cut to 31 bytes.
  if (ReadContainerHeader(*opened.context, opened.context->nameKey, *header) != HeaderStatus::Ok ||
      !ReadTitle(*opened.context)) {
    std::cerr << "kovessa: " << PrintableHost(options.container) << ": the container header is damaged\n";
    return EXIT_UNUSABLE;
  }
  const std::uint32_t blocks = CountBlocks(opened.detected);
  const RecordState record = FindIntegrityRecord(*opened.detected.source);
  if (options.json) {
    std::cout << InfoJson(ContainerFormatName(opened.detected.format), blocks, *header, RecordStateJson(record)) << "\n";
    return EXIT_ALL_WRITTEN;
  }
  std::cout << "container:  " << PrintableHost(options.container) << " (" << ContainerFormatName(opened.detected.format) << ", "
            << blocks << (blocks == 1 ? " block" : " blocks") << ")\n";
  std::cout << "title:      " << PrintableCp932(opened.context->title) << "\n";
  std::cout << "compressed: " << (header->compressed ? "yes (LZSS)" : "no") << "\n";
  const std::uint16_t keyLength = header->keyLength;
  std::cout << "key length: " << keyLength << (keyLength == 1 ? " byte" : " bytes");
  if (keyLength == 4 || keyLength == 5 || keyLength == 7) {
    std::cout << " (" << keyLength * 8 << "-bit key packed from the first 8 characters)";
  } else if (keyLength < 1 || keyLength > 16) {
    std::cout << " (outside 1 to 16: the container is damaged)";
  }
  std::cout << "\nintegrity:  " << RecordStateText(record);
  std::cout << "\nfiles:      " << header->fileCount << "\n";
  for (int i = 0; i < header->fileCount; ++i) {
    const StoredFileEntry& file = header->files[i];
    std::cout << "  " << file.size << "\t" << PrintableCp932(file.name) << "\n";
  }
  return EXIT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
