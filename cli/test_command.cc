/*
 * Tests a container by decoding it and printing a verdict for each chosen file. After opening,
 * choosing and unlocking, one pass fills two results: the decoder's list of checked files and the
 * integrity verdict. Both are indexed by stored position, as are the choice flags, so the loop can
 * merge the three by one index. The tallies from that loop, the record's own trouble and the
 * unmatched names then decide the exit status.
 */
#include "cli/test_command.h"

#include <iostream>
#include <memory>
#include <vector>

#include "cli/container_key.h"
#include "cli/exit_status.h"
#include "cli/file_choice.h"
#include "cli/file_reason_text.h"
#include "cli/integrity_report.h"
#include "cli/opened_container.h"
#include "cli/printable_text.h"
#include "cli/terminal.h"
#include "container/container_header.h"
#include "container/verify_all.h"
#include "engine/file_jobs.h"
#include "engine/parallel_data_source.h"

namespace kovessa::cli {

int RunTest(const TestOptions& options) {
  OpenedContainer opened;
  if (int status = OpenContainer(options.container, options.nameKey, opened)) return status;
  ContainerContext& context = *opened.context;
  // Names that match nothing are told after the others are done; when none matches there is
  // nothing to do, and no key is asked for.
  FileChoice choice;
  if (int status = ChooseFilesOf(opened, options.container, options.names, choice)) return status;
  KeySource key{options.keyGiven, options.key, options.keyFile, options.quiet};
  if (int status = UnlockContainer(key, options.container, *opened.session)) {
    return status;
  }

  std::vector<CheckedFile> files;
  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  const int threads = options.threads > 0 ? options.threads : engine::DefaultExtractThreads();
  const std::unique_ptr<DataSourceMaker> parallel = engine::MakeParallelDataSourceMaker(threads);
  const std::unique_ptr<FileJobsMaker> fileJobs = engine::MakeThreadFileJobsMaker(threads);
  // Starting from a failure value means that a pass in which the callback never ran ends in the
  // error branch below, not as a container with nothing wrong.
  VerifyStatus status = VerifyStatus::NoBlock;
  // The integrity record is checked while the data is decoded.
  const IntegrityVerdict integrity =
      CheckIntegrityAlongside(context, *opened.detected.source, threads, [&](BlockSource& blocks) {
        status = TestSession(*opened.session, blocks, files,
                             [&progress](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); },
                             parallel.get(), fileJobs.get());
      });
  progress.Clear();
  if (status != VerifyStatus::Ok) {
    ComplainAboutHeader(options.container, context);
    return EXIT_UNUSABLE;
  }

  const bool recordTrouble = ReportRecordTrouble(integrity, options.container);
  int bad = 0;
  int checked = 0;
  bool cut = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // An index beyond the end of the flags counts as chosen, so an empty list of flags checks
    // every file.
    if (i < choice.chosen.size() && !choice.chosen[i]) continue;
    const CheckedFile& file = files[i];
    ++checked;
    const std::string name = PrintableCp932(file.name);
    const char* word = IntegrityWord(integrity, i);
    // A change the record shows explains whatever the decoder then found.
    const bool refused = integrity.Refuses(i) && integrity.files[i] != FileIntegrity::Unreadable;
    // Decoding well is not enough: a file the record refuses counts as bad even when the decoder
    // found no fault.
    if (file.Good() && !refused) {
      if (!options.quiet) std::cout << (word != nullptr ? "authentic  " : "good  ") << file.size << "\t" << name << "\n";
      continue;
    }
    ++bad;
    // A refused file does not set this, since its refusal is already the explanation given; only a
    // stream end on a file that was not refused leads to the complaint below.
    cut = cut || (!refused && file.reason == FileReason::StreamEnded);
    const std::string why = refused ? RefusalText(integrity, i) : DescribeReason(file.reason);
    if (options.quiet) {
      std::cerr << "kovessa: " << name << ": " << (refused ? word : "bad") << ": " << why << "\n";
    } else {
      std::cout << (refused ? word : "bad") << (refused ? "  " : "   ") << file.size << "\t" << name << ": " << why
                << "\n";
    }
  }
  const int good = checked - bad;
  if (!options.quiet) {
    std::cout << good << " of " << checked << (checked == 1 ? " file " : " files ") << IntegrityNote(integrity) << "\n";
  }
  ReportUnmatched(choice);
  if (cut) {
    // Flushed first so that the file lines on standard output come before the complaint.
    std::cout.flush();
    ComplainAboutStreamEnd(options.container, opened);
    return EXIT_UNUSABLE;
  }
  if (bad > 0) {
    std::cerr << "kovessa: " << bad << " of " << checked << (checked == 1 ? " file is" : " files are") << " damaged\n";
  }
  // An unmatched name outranks damaged files in the exit status, though the damage has been
  // reported by now.
  if (!choice.unmatched.empty()) return EXIT_UNUSABLE;
  // Trouble with the record alone, with no bad file, still keeps the run from counting as a full
  // success.
  return bad > 0 || recordTrouble ? EXIT_NOT_ALL_WRITTEN : EXIT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
