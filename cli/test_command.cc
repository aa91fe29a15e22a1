#include "cli/test_command.h"

#include <iostream>
#include <memory>
#include <vector>

#include "cli/container_key.h"
#include "cli/exit_status.h"
#include "cli/file_choice.h"
#include "cli/file_reason_text.h"
#include "cli/opened_container.h"
#include "cli/printable_text.h"
#include "cli/terminal.h"
#include "container/container_header.h"
#include "container/verify_all.h"
#include "engine/file_jobs.h"
#include "engine/parallel_data_source.h"

namespace kovessa::cli {

namespace {

// What `test` could check in this container, for its summary.
const char* WhatWasChecked() {
  return "decoded without error (this format carries no checksum: changed data is not detected)";
}

}  // namespace

int RunTest(const TestOptions& options) {
  OpenedContainer opened;
  if (int status = OpenContainer(options.container, options.nameKey, opened)) return status;
  ContainerContext& context = *opened.context;
  // Names that match nothing are told after the others are done; when none matches there is
  // nothing to do, and no key is asked for.
  FileChoice choice;
  if (int status = ChooseFilesOf(opened, options.container, options.names, choice)) return status;
  if (int status = UnlockContainer({options.keyGiven, options.key, options.keyFile, options.quiet},
                                   options.container, context)) {
    return status;
  }

  std::vector<CheckedFile> files;
  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  const int threads = options.threads > 0 ? options.threads : engine::DefaultExtractThreads();
  const std::unique_ptr<DataSourceMaker> parallel = engine::MakeParallelDataSourceMaker(threads);
  const std::unique_ptr<FileJobsMaker> fileJobs = engine::MakeThreadFileJobsMaker(threads);
  const VerifyStatus status =
      VerifyAll(context, *opened.detected.source, files,
                [&progress](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); }, parallel.get(),
                fileJobs.get());
  // The open block may have moved on to a later one of the same source; give it back now.
  CloseBlock(context);
  progress.Clear();
  if (status != VerifyStatus::Ok) {
    ComplainAboutHeader(options.container, context);
    return EXIT_UNUSABLE;
  }

  int bad = 0;
  int checked = 0;
  bool cut = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i < choice.chosen.size() && !choice.chosen[i]) continue;
    const CheckedFile& file = files[i];
    ++checked;
    const std::string name = PrintableCp932(file.name);
    if (file.Good()) {
      if (!options.quiet) std::cout << "good  " << file.size << "\t" << name << "\n";
      continue;
    }
    ++bad;
    cut = cut || file.reason == FileReason::StreamEnded;
    if (options.quiet) {
      std::cerr << "kovessa: " << name << ": bad: " << DescribeReason(file.reason) << "\n";
    } else {
      std::cout << "bad   " << file.size << "\t" << name << ": " << DescribeReason(file.reason) << "\n";
    }
  }
  const int good = checked - bad;
  if (!options.quiet) {
    std::cout << good << " of " << checked << (checked == 1 ? " file " : " files ") << WhatWasChecked() << "\n";
  }
  ReportUnmatched(choice);
  if (cut) {
    std::cout.flush();
    ComplainAboutStreamEnd(options.container, opened);
    return EXIT_UNUSABLE;
  }
  if (bad > 0) {
    std::cerr << "kovessa: " << bad << " of " << checked << (checked == 1 ? " file is" : " files are") << " damaged\n";
  }
  if (!choice.unmatched.empty()) return EXIT_UNUSABLE;
  return bad > 0 ? EXIT_NOT_ALL_WRITTEN : EXIT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
