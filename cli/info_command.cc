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

namespace {

void PrintInfo(const std::string& path, const OpenedContainer& opened, const ContainerHeader& header,
               std::uint32_t blocks, RecordState record) {
  std::cout << "container:  " << PrintableHost(path) << " (" << ContainerFormatName(opened.detected.format) << ", "
            << blocks << (blocks == 1 ? " block" : " blocks") << ")\n";
  std::cout << "title:      " << PrintableCp932(opened.context->title) << "\n";
  std::cout << "compressed: " << (header.compressed ? "yes (LZSS)" : "no") << "\n";
  const std::uint16_t keyLength = header.keyLength;
  std::cout << "key length: " << keyLength << (keyLength == 1 ? " byte" : " bytes");
  if (keyLength == 4 || keyLength == 5 || keyLength == 7) {
    std::cout << " (" << keyLength * 8 << "-bit key packed from the first 8 characters)";
  } else if (keyLength < 1 || keyLength > 16) {
    std::cout << " (outside 1 to 16: the container is damaged)";
  }
  std::cout << "\nintegrity:  " << RecordStateText(record);
  std::cout << "\nfiles:      " << header.fileCount << "\n";
  // Stored sizes: a compressed file's LZSS stream, not the size it has once extracted.
  std::cout << "  " << (header.compressed ? "stored (compressed)" : "stored") << "\tname\n";
  std::uint64_t total = 0;
  for (int i = 0; i < header.fileCount; ++i) {
    const StoredFileEntry& file = header.files[i];
    std::cout << "  " << file.size << "\t" << PrintableCp932(file.name) << "\n";
    total += file.size;
  }
  std::cout << "  " << total << "\t" << header.fileCount << (header.fileCount == 1 ? " file" : " files")
            << " in all\n";
}

}  // namespace

int RunInfo(const InfoOptions& options) {
  OpenedContainer opened;
  if (int status = OpenContainer(options.container, options.nameKey, opened)) return status;
  auto header = std::make_unique<ContainerHeader>();
  if (int status = ReadHeaderOf(opened, options.container, *header)) return status;
  // The title as the program shows it: ReadTitle's cut to 31 bytes.
  if (!ReadTitle(*opened.context)) {
    ComplainAboutHeader(options.container, *opened.context);
    return EXIT_UNUSABLE;
  }
  const std::uint32_t blocks = CountBlocks(opened.detected);
  // What the header says is shown even when the blocks hold less; the cut is said after it.
  const StreamExtent extent = MeasureStream(opened);
  const RecordState record = FindIntegrityRecord(*opened.detected.source);
  if (options.json) {
    std::cout << InfoJson(ContainerFormatName(opened.detected.format), blocks, *header, opened.context->title,
                          RecordStateJson(record))
              << "\n";
  } else {
    PrintInfo(options.container, opened, *header, blocks, record);
  }
  if (extent != StreamExtent::Whole) {
    std::cout.flush();
    ComplainAboutCut(options.container, opened.detected, extent);
    return EXIT_UNUSABLE;
  }
  return EXIT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
