#include "cli/extract_command.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "container/key_check.h"
#include "cli/background_output_writer.h"
#include "cli/container_key.h"
#include "cli/exit_status.h"
#include "cli/file_jobs.h"
#include "cli/file_reason_text.h"
#include "cli/integrity_report.h"
#include "cli/opened_container.h"
#include "cli/parallel_data_source.h"
#include "cli/printable_text.h"
#include "cli/seams.h"
#include "container/block_stream.h"
#include "container/extract_all.h"
#include "longnames/rename_list.h"
#include "text/code_page.h"
#include "text/host_path.h"

namespace kovessa::cli {

namespace {

// The target directory as the core sees it: a drive standing for the host directory.
constexpr const char* TARGET_ROOT = "O:\\";

// Tells, for each file that is not under its stored name, what became of it. Returns true when
// every file was written or declined.
bool ReportFiles(HostFileSystem& files, const ExtractionSummary& summary) {
  bool all = true;
  for (const ExtractedFile& file : summary.files) {
    const std::string stored = "\"" + PrintableCp932(file.storedName) + "\"";
    const std::string why = DescribeReason(file.reason);
    switch (file.status) {
      case FileStatus::Written:
      case FileStatus::Declined:
        continue;
      case FileStatus::KeptShortName:
        std::cerr << "kovessa: " << stored << ": kept the short name " << HostPath(files, file.path.c_str()) << ": "
                  << why << "\n";
        break;
      case FileStatus::FallbackName:
        std::cerr << "kovessa: " << stored << ": written as " << HostPath(files, file.path.c_str()) << ": " << why
                  << "\n";
        break;
      case FileStatus::PassedOver:
      case FileStatus::Damaged:
        std::cerr << "kovessa: " << stored << ": not written: " << why << "\n";
        break;
    }
    all = false;
  }
  return all;
}

// The input is never replaced by an output: the container file, or every block file of a block
// folder and its integrity record (its other files are no part of the container).
void ProtectInput(HostFileSystem& files, const std::string& container) {
  std::error_code error;
  const std::filesystem::path path = Utf8Path(container);
  if (std::filesystem::is_directory(path, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
      // In any case: where file names ignore case, "block1" is the block file BLOCK1.
      std::string name = PathUtf8(entry.path().filename());
      std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
      std::uint32_t number = 0;
      if (entry.is_regular_file(error) && (ParseBlockName(name.c_str(), number) || name == INTEGRITY_RECORD_TYPE)) {
        files.Protect(PathUtf8(entry.path()));
      }
    }
  } else {
    files.Protect(PathUtf8(path));
  }
}

}  // namespace

int RunExtract(const ExtractOptions& options) {
  OpenedContainer opened;
  if (int status = OpenContainer(options.container, options.nameKey, opened)) return status;
  ContainerContext& context = *opened.context;
  if (int status = UnlockContainer({options.keyGiven, options.key, options.keyFile, options.quiet},
                                   options.container, context)) {
    return status;
  }

  std::error_code error;
  std::filesystem::create_directories(Utf8Path(options.directory), error);
  const std::filesystem::path directory = std::filesystem::weakly_canonical(Utf8Path(options.directory), error);
  HostFileSystem files;
  if (error || !std::filesystem::is_directory(directory) || !files.MapDrive('O', PathUtf8(directory)) ||
      !files.SetCurrentDirectory(TARGET_ROOT)) {
    std::cerr << "kovessa: " << PrintableHost(options.directory) << ": not a directory that can be written\n";
    return EXIT_UNUSABLE;
  }

  ProtectInput(files, options.container);

  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  ProgressBlockSource blocks(*opened.detected.source, StreamLength(context), progress);
  const OverwritePolicy policy = OverwritePolicyOf(options.overwrite);
  TerminalUser user(files, policy, options.quiet, progress);
  ExtractionOptions how;
  // The tool writes every file under its stored name at once, and the overwrite question is
  // about that name; the rename list is written only when it is to be kept.
  how.names = options.shortNames ? NameRoad::ShortNames : NameRoad::LongNames;
  how.writeRenameList = options.shortNames || options.keepList;
  ExtractionSummary summary;
  const int threads = options.threads > 0 ? options.threads : DefaultExtractThreads();
  const std::unique_ptr<DataSourceMaker> parallel = MakeParallelDataSourceMaker(threads);
  const std::unique_ptr<OutputWriterMaker> writers = MakeBackgroundOutputWriterMaker(files, threads);
  how.dataSourceMaker = parallel.get();
  how.decodeFromStream = parallel != nullptr;
  how.outputWriterMaker = writers.get();
  const std::unique_ptr<FileJobsMaker> fileJobs = MakeThreadFileJobsMaker(threads);
  how.fileJobsMaker = fileJobs.get();
  how.overwriteAnsweredNo = policy == OverwritePolicy::No;
  // Every file is checked against the integrity record before any is written, from the same
  // open container the extraction reads; a file that fails is read through, not written.
  std::vector<bool> refusedFiles;
  bool recordTrouble = false;
  if (!options.noVerify) {
    const IntegrityVerdict integrity = CheckContainerIntegrity(context, *opened.detected.source, threads);
    for (std::size_t i = 0; i < integrity.files.size(); ++i) refusedFiles.push_back(integrity.Refuses(i));
    how.refusedFiles = &refusedFiles;
    recordTrouble = ReportRecordTrouble(integrity, options.container);
  }
  ExtractAll(context, blocks, files, user, TARGET_ROOT, &summary, how);
  // The open block may now come from `blocks`, which ends with this function.
  CloseBlock(context);
  progress.Clear();

  bool all = ReportFiles(files, summary);
  if (how.writeRenameList && !summary.listWritten && !summary.listDeclined) {
    std::cerr << "kovessa: " << RENAME_LIST_NAME << ": not written: " << DescribeReason(summary.listReason) << "\n";
    all = false;
  }
  switch (summary.failure) {
    case ExtractFailure::NoBlock:
    case ExtractFailure::DamagedHeader:
      std::cerr << "kovessa: " << PrintableHost(options.container) << ": the container header is damaged\n";
      return EXIT_UNUSABLE;
    case ExtractFailure::MissingBlock: {
      const std::string refused = RefusedBlocksNote(opened.detected);
      std::cerr << "kovessa: " << PrintableHost(options.container)
                << ": the container is damaged: a block of its data is missing" << (refused.empty() ? "" : ": ")
                << refused << "\n";
      return EXIT_UNUSABLE;
    }
    case ExtractFailure::DamagedStream:
      std::cerr << "kovessa: " << PrintableHost(options.container) << ": the container is damaged: its data ends early\n";
      return EXIT_UNUSABLE;
    default:
      break;
  }
  if (!all) {
    std::size_t missing = 0;
    for (const ExtractedFile& file : summary.files) {
      missing += (file.status == FileStatus::PassedOver || file.status == FileStatus::Damaged) ? 1 : 0;
    }
    if (missing > 0) {
      std::cerr << "kovessa: " << missing << " of " << summary.files.size() << " files were not written\n";
    }
  }
  return all && !recordTrouble ? EXIT_ALL_WRITTEN : EXIT_NOT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
