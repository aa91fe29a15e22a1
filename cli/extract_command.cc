#include "cli/extract_command.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "container/key_check.h"
#include "cli/container_key.h"
#include "cli/exit_status.h"
#include "cli/opened_container.h"
#include "cli/parallel_data_source.h"
#include "cli/printable_text.h"
#include "cli/seams.h"
#include "container/extract_all.h"
#include "longnames/rename_list.h"
#include "text/code_page.h"
#include "renamer/rename_program.h"
#include "text/host_path.h"

namespace kovessa::cli {

namespace {

// The target directory as the core sees it: a drive standing for the host directory.
constexpr const char* TARGET_ROOT = "O:\\";

OverwritePolicy ChoosePolicy(const std::string& overwrite) {
  if (overwrite == "yes") return OverwritePolicy::Yes;
  if (overwrite == "no") return OverwritePolicy::No;
  if (overwrite == "ask") return OverwritePolicy::Ask;
  return StandardInputIsTerminal() ? OverwritePolicy::Ask : OverwritePolicy::No;
}

// What went wrong, for the message; and whether the container itself is at fault.
std::string DescribeFailure(const ExtractionSummary& summary, bool& containerDamaged) {
  const std::string name = PrintableCp932(summary.failedName);
  containerDamaged = false;
  switch (summary.failure) {
    case ExtractFailure::None:
      return "";
    case ExtractFailure::NoBlock:
    case ExtractFailure::DamagedHeader:
      containerDamaged = true;
      return "the container header is damaged";
    case ExtractFailure::MissingBlock:
      containerDamaged = true;
      return "the container is damaged: a block of its data is missing (at " + name + ")";
    case ExtractFailure::DamagedStream:
      containerDamaged = true;
      return "the container is damaged: its data ends early (at " + name + ")";
    case ExtractFailure::WriteFailed:
      return name + ": could not be written in full (is the disk full?)";
    case ExtractFailure::OutputRefused:
      return name + ": could not be created in the target directory";
    case ExtractFailure::NamePassedOver:
      return "\"" + name + "\": this name cannot be written in the target directory";
    case ExtractFailure::DamagedFile:
      return name + ": its compressed data is damaged; the file was not written";
  }
  return "";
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

  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  ProgressBlockSource blocks(*opened.detected.source, StreamLength(context), progress);
  TerminalUser user(files, ChoosePolicy(options.overwrite), options.quiet, progress);
  ExtractionSummary summary;
  const std::unique_ptr<DataSourceMaker> parallel =
      MakeParallelDataSourceMaker(options.threads > 0 ? options.threads : DefaultExtractThreads());
  const int extracted = ExtractAll(context, blocks, files, user, TARGET_ROOT, &summary, parallel.get());
  // The open block may now come from `blocks`, which ends with this function.
  CloseBlock(context);
  progress.Clear();

  std::vector<std::string> finalPaths = user.written;
  std::vector<std::string> conflicts;
  if (extracted && !options.shortNames) {
    MovingFileSystem moving(files);
    CollectedRenames renames;
    RunRenameProgram(moving, renames, TARGET_ROOT);
    if (renames.done) {
      finalPaths.clear();
      for (const std::string& name : renames.names) {
        finalPaths.push_back(HostPath(files, (std::string(TARGET_ROOT) + name).c_str()));
      }
      for (const std::string& name : renames.conflicts) {
        conflicts.push_back(HostPath(files, (std::string(TARGET_ROOT) + name).c_str()));
      }
    } else {
      std::cerr << "kovessa: the long names could not all be given; the files keep their short names\n";
    }
  }
  if (!options.keepList) {
    files.Remove((std::string(TARGET_ROOT) + RENAME_LIST_NAME).c_str());
  }

  if (!options.quiet) {
    for (const std::string& path : finalPaths) std::cout << path << "\n";
  }
  for (const std::string& path : conflicts) {
    std::cerr << "kovessa: a file of the stored name already exists; kept the short name " << path << "\n";
  }
  if (extracted) return EXIT_ALL_WRITTEN;
  bool containerDamaged = false;
  std::string message = DescribeFailure(summary, containerDamaged);
  const std::string refused = RefusedBlocksNote(opened.detected);
  if (summary.failure == ExtractFailure::MissingBlock && !refused.empty()) message += ": " + refused;
  std::cerr << "kovessa: " << message << "\n";
  if (summary.passedOver > 1) {
    std::cerr << "kovessa: " << summary.passedOver << " files were not written\n";
  }
  return containerDamaged ? EXIT_UNUSABLE : EXIT_NOT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
