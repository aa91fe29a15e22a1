#include "cli/extract_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/container_key.h"
#include "cli/exit_status.h"
#include "cli/file_choice.h"
#include "cli/file_reason_text.h"
#include "cli/integrity_report.h"
#include "cli/opened_container.h"
#include "cli/printable_text.h"
#include "cli/standard_output.h"
#include "container/block_stream.h"
#include "container/container_header.h"
#include "container/extract_all.h"
#include "container/key_check.h"
#include "container/stream_progress.h"
#include "container/verify_all.h"
#include "engine/background_output_writer.h"
#include "engine/file_jobs.h"
#include "engine/parallel_data_source.h"
#include "longnames/rename_list.h"
#include "text/code_page.h"
#include "text/host_path.h"

namespace kovessa::cli {

namespace {

// Standard output as the sink of the chosen files' data.
class StandardOutputSink : public ByteSink {
 public:
  int Write(const std::uint8_t* source, std::size_t count) override {
    errno = 0;
    if (std::fwrite(source, 1, count, stdout) == count) return 1;
    ReportStandardOutputError(errno);
    return 0;
  }
};

// The chosen files' data, one after the other, to standard output; nothing on disk.
int WriteToStandardOutput(OpenedContainer& opened, const ExtractOptions& options, const FileChoice& choice) {
  ContainerContext& context = *opened.context;
  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  const int threads = options.threads > 0 ? options.threads : engine::DefaultExtractThreads();
  const std::unique_ptr<DataSourceMaker> parallel = engine::MakeParallelDataSourceMaker(threads);
  SetStandardOutputBinary();
  StandardOutputSink sink;
  // A file that does not match the integrity record is not written out; the others are.
  std::vector<bool> chosen = choice.chosen;
  bool refusedAny = false;
  bool recordTrouble = false;
  if (!options.noVerify) {
    const IntegrityVerdict integrity = CheckContainerIntegrity(context, *opened.detected.source, threads);
    recordTrouble = ReportRecordTrouble(integrity, options.container);
    auto header = std::make_unique<ContainerHeader>();
    const bool named = ReadContainerHeader(context, context.nameKey, *header) == HeaderStatus::Ok;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (!chosen[i] || !integrity.Refuses(i)) continue;
      chosen[i] = false;
      refusedAny = true;
      const std::string name = named && i < static_cast<std::size_t>(header->fileCount) ? header->files[i].name : "";
      std::cerr << "kovessa: \"" << PrintableCp932(name) << "\": not written: " << DescribeReason(FileReason::NotAuthentic)
                << "\n";
    }
  }
  std::vector<CheckedFile> files;
  const VerifyStatus status =
      WriteChosenFiles(context, *opened.detected.source, chosen, sink, files,
                       [&progress](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); },
                       parallel.get());
  EndSession(*opened.session);
  progress.Clear();
  if (status != VerifyStatus::Ok) {
    ComplainAboutHeader(options.container, context);
    return EXIT_UNUSABLE;
  }
  if (!StandardOutputWritten()) return EXIT_UNUSABLE;
  int result = refusedAny || recordTrouble ? EXIT_NOT_ALL_WRITTEN : EXIT_ALL_WRITTEN;
  for (const CheckedFile& file : files) {
    if (file.reason == FileReason::StreamEnded) {
      ComplainAboutStreamEnd(options.container, opened);
      return EXIT_UNUSABLE;
    }
    if (file.reason == FileReason::WriteFailed) return EXIT_UNUSABLE;  // told as it happened
    if (!file.Good()) {
      std::cerr << "kovessa: \"" << PrintableCp932(file.name) << "\": " << DescribeReason(file.reason)
                << "; what came before the damage was written\n";
      result = EXIT_NOT_ALL_WRITTEN;
    }
  }
  return result;
}

// The target directory, made when missing. Prints why and returns false when it cannot be used.
bool PrepareDirectory(const std::string& given, std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(Utf8Path(given), error);
  if (error) {
    std::cerr << "kovessa: " << PrintableHost(given) << ": the target directory cannot be made: " << error.message()
              << "\n";
    return false;
  }
  directory = std::filesystem::weakly_canonical(Utf8Path(given), error);
  if (error || !std::filesystem::is_directory(directory, error)) {
    std::cerr << "kovessa: " << PrintableHost(given) << ": not a directory\n";
    return false;
  }
  return true;
}

// Tells, for each chosen file that is not under its stored name, what became of it. Returns true
// when every chosen file was written under it.
bool ReportFiles(HostFileSystem& files, const ExtractionSummary& summary) {
  bool all = true;
  for (const ExtractedFile& file : summary.files) {
    const std::string stored = "\"" + PrintableCp932(file.storedName) + "\"";
    const std::string why = DescribeReason(file.reason);
    switch (file.status) {
      case FileStatus::Written:
      case FileStatus::NotChosen:
        continue;
      case FileStatus::Declined:
        break;  // named when it was kept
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
  // Names that match nothing are told after the others are done; when none matches there is
  // nothing to do, and no key is asked for.
  FileChoice choice;
  if (int status = ChooseFilesOf(opened, options.container, options.names, choice)) return status;
  KeySource key{options.keyGiven, options.key, options.keyFile, options.quiet};
  if (int status = UnlockContainer(key, options.container, *opened.session)) {
    return status;
  }
  if (options.toStandardOutput) {
    const int status = WriteToStandardOutput(opened, options, choice);
    ReportUnmatched(choice);
    return choice.unmatched.empty() ? status : EXIT_UNUSABLE;
  }

  std::filesystem::path directory;
  const std::string given = options.directory.empty() ? "." : options.directory;
  if (!PrepareDirectory(given, directory)) return EXIT_UNUSABLE;
  HostFileSystem files;
  if (!MapTargetDirectory(files, PathUtf8(directory))) {
    std::cerr << "kovessa: " << PrintableHost(given) << ": the target directory cannot be opened: "
              << std::strerror(errno) << "\n";
    return EXIT_UNUSABLE;
  }

  ProtectInput(files, options.container);

  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  ProgressBlockSource blocks(*opened.detected.source, StreamLength(context),
                            [&progress](const StreamProgress& reached) { progress.Update(reached.done, reached.total); });
  const OverwritePolicy policy = OverwritePolicyOf(options.overwrite);
  TerminalUser user(files, policy, options.quiet, progress);
  ExtractionOptions how;
  // The tool writes every file under its stored name at once, and the overwrite question is
  // about that name; the rename list is written only when it is to be kept.
  how.names = options.shortNames ? NameRoad::ShortNames : NameRoad::LongNames;
  how.writeRenameList = options.shortNames || options.keepList;
  how.chosen = &choice.chosen;
  ExtractionSummary summary;
  const int threads = options.threads > 0 ? options.threads : engine::DefaultExtractThreads();
  const std::unique_ptr<DataSourceMaker> parallel = engine::MakeParallelDataSourceMaker(threads);
  const std::unique_ptr<OutputWriterMaker> writers = engine::MakeBackgroundOutputWriterMaker(files, threads);
  how.dataSourceMaker = parallel.get();
  // Decoded straight from the stream on every road: no scratch copy of the compressed data
  // needs room beside the file.
  how.decodeFromStream = true;
  how.outputWriterMaker = writers.get();
  const std::unique_ptr<FileJobsMaker> fileJobs = engine::MakeThreadFileJobsMaker(threads);
  how.fileJobsMaker = fileJobs.get();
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
  // The session ends with it: the open block may come from `blocks`, which ends with this
  // function, and the key is needed no more.
  ExtractSession(*opened.session, blocks, files, user, TARGET_ROOT, &summary, how);
  progress.Clear();

  bool all = ReportFiles(files, summary);
  if (how.writeRenameList && !summary.listWritten && !summary.listDeclined) {
    std::cerr << "kovessa: " << RENAME_LIST_NAME << ": not written: " << DescribeReason(summary.listReason) << "\n";
    all = false;
  }
  switch (summary.failure) {
    case ExtractFailure::NoBlock:
    case ExtractFailure::DamagedHeader:
      ComplainAboutHeader(options.container, context);
      return EXIT_UNUSABLE;
    case ExtractFailure::MissingBlock:
    case ExtractFailure::DamagedStream:
      ComplainAboutCut(options.container, opened.detected,
                       summary.failure == ExtractFailure::MissingBlock ? StreamExtent::BlockMissing
                                                                       : StreamExtent::EndsEarly);
      ReportUnmatched(choice);
      return EXIT_UNUSABLE;
    default:
      break;
  }
  if (!all) {
    std::size_t missing = 0;
    std::size_t chosen = 0;
    for (const ExtractedFile& file : summary.files) {
      chosen += file.status == FileStatus::NotChosen ? 0 : 1;
      missing += (file.status == FileStatus::PassedOver || file.status == FileStatus::Damaged ||
                  file.status == FileStatus::Declined)
                     ? 1
                     : 0;
    }
    if (missing > 0) {
      std::cerr << "kovessa: " << missing << " of " << chosen << (chosen == 1 ? " file was" : " files were")
                << " not written\n";
    }
  }
  ReportUnmatched(choice);
  if (!choice.unmatched.empty()) return EXIT_UNUSABLE;
  return all && !recordTrouble ? EXIT_ALL_WRITTEN : EXIT_NOT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
