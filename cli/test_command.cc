#include "cli/test_command.h"

#include <iostream>
#include <memory>
#include <vector>

#include "cli/container_key.h"
#include "cli/exit_status.h"
#include "cli/file_jobs.h"
#include "cli/file_reason_text.h"
#include "cli/integrity_report.h"
#include "cli/opened_container.h"
#include "cli/parallel_data_source.h"
#include "cli/printable_text.h"
#include "cli/terminal.h"
#include "container/verify_all.h"

namespace kovessa::cli {

int RunTest(const TestOptions& options) {
  OpenedContainer opened;
  if (int status = OpenContainer(options.container, options.nameKey, opened)) return status;
  ContainerContext& context = *opened.context;
  if (int status = UnlockContainer({options.keyGiven, options.key, options.keyFile, options.quiet},
                                   options.container, context)) {
    return status;
  }

  std::vector<CheckedFile> files;
  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  const int threads = options.threads > 0 ? options.threads : DefaultExtractThreads();
  const std::unique_ptr<DataSourceMaker> parallel = MakeParallelDataSourceMaker(threads);
  const std::unique_ptr<FileJobsMaker> fileJobs = MakeThreadFileJobsMaker(threads);
  VerifyStatus status = VerifyStatus::NoBlock;
  // The integrity record is checked while the data is decoded.
  const IntegrityVerdict integrity =
      CheckIntegrityAlongside(context, *opened.detected.source, threads, [&](BlockSource& blocks) {
        status = VerifyAll(context, blocks, files,
                           [&progress](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); },
                           parallel.get(), fileJobs.get());
      });
  // The open block may have moved on to a later one of the same source; give it back now.
  CloseBlock(context);
  progress.Clear();
  if (status != VerifyStatus::Ok) {
    std::cerr << "kovessa: " << PrintableHost(options.container) << ": the container header is damaged\n";
    return EXIT_UNUSABLE;
  }

  const bool recordTrouble = ReportRecordTrouble(integrity, options.container);
  int bad = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CheckedFile& file = files[i];
    const std::string name = PrintableCp932(file.name);
    const char* word = IntegrityWord(integrity, i);
    // A change the record shows explains whatever the decoder then found.
    const bool refused = integrity.Refuses(i) && integrity.files[i] != FileIntegrity::Unreadable;
    if (file.Good() && !refused) {
      if (!options.quiet) std::cout << (word != nullptr ? "authentic  " : "good  ") << file.size << "\t" << name << "\n";
      continue;
    }
    ++bad;
    const std::string why = refused ? RefusalText(integrity, i) : DescribeReason(file.reason);
    if (options.quiet) {
      std::cerr << "kovessa: " << name << ": " << (refused ? word : "bad") << ": " << why << "\n";
    } else {
      std::cout << (refused ? word : "bad") << (refused ? "  " : "   ") << file.size << "\t" << name << ": " << why
                << "\n";
    }
  }
  if (bad == 0) {
    if (!options.quiet) {
      std::cout << files.size() << (files.size() == 1 ? " file " : " files ")
                << (integrity.Checked() ? "authentic" : "good") << " (" << IntegrityNote(integrity) << ")\n";
    }
    return recordTrouble ? EXIT_NOT_ALL_WRITTEN : EXIT_ALL_WRITTEN;
  }
  std::cerr << "kovessa: " << bad << " of " << files.size() << (files.size() == 1 ? " file is" : " files are")
            << " damaged\n";
  return EXIT_NOT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
