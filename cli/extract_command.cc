#include "cli/extract_command.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cipher/key_check.h"
#include "cli/exit_status.h"
#include "cli/opened_container.h"
#include "cli/printable_text.h"
#include "cli/seams.h"
#include "container/extract_all.h"
#include "container/title.h"
#include "longnames/rename_list.h"
#include "text/code_page.h"
#include "renamer/rename_program.h"

namespace kovessa::cli {

namespace {

// The target directory as the core sees it: a drive standing for the host directory.
constexpr const char* TARGET_ROOT = "O:\\";

// Reads the key the way the options say, as UTF-8.
bool ObtainKeyText(const ExtractOptions& options, const char* title, std::string& typed) {
  if (options.keyGiven) {
    typed = options.key;
    return true;
  }
  if (!options.keyFile.empty()) {
    if (ReadFirstLine(options.keyFile, typed)) return true;
    std::cerr << "kovessa: " << PrintableHost(options.keyFile) << ": cannot be read\n";
    return false;
  }
  if (StandardInputIsTerminal()) {
    if (ReadSecretLine(std::string("Key for \"") + PrintableCp932(title) + "\": ", typed)) return true;
    std::cerr << "kovessa: no key was typed\n";
    return false;
  }
  std::cerr << "kovessa: standard input is not a terminal: give the key with --key-file FILE or -k KEY\n";
  return false;
}

// The padded key from UTF-8 text: converted to code page 932 and cut to 16 bytes, as the key
// field of the Windows program takes it.
bool PadTypedKey(const std::string& typed, bool quiet, char padded[KEY_BUFFER_SIZE]) {
  std::string cp932;
  if (!Utf8ToCp932(typed, cp932)) {
    std::cerr << "kovessa: the key holds characters that code page 932 lacks\n";
    return false;
  }
  const std::size_t length = std::strlen(cp932.c_str());
  if (length > PADDED_KEY_LENGTH && !quiet) {
    std::cerr << "kovessa: only the first 16 bytes of the key count\n";
  }
  std::memset(padded, 0, KEY_BUFFER_SIZE);
  std::memcpy(padded, cp932.c_str(), length < PADDED_KEY_LENGTH ? length : PADDED_KEY_LENGTH);
  std::fill(cp932.begin(), cp932.end(), '\0');
  PadKey(padded);
  return true;
}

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
  if (!ReadTitle(context)) {
    std::cerr << "kovessa: " << PrintableHost(options.container) << ": the container header is damaged\n";
    return EXIT_UNUSABLE;
  }

  std::string typed;
  if (!ObtainKeyText(options, context.title, typed)) return EXIT_UNUSABLE;
  char padded[KEY_BUFFER_SIZE];
  const bool padOk = PadTypedKey(typed, options.quiet, padded);
  std::fill(typed.begin(), typed.end(), '\0');
  if (!padOk) return EXIT_UNUSABLE;
  const KeyVerdict verdict = CheckKey(reinterpret_cast<const std::uint8_t*>(padded), context);
  std::memset(padded, 0, sizeof padded);
  if (verdict == KeyVerdict::Damaged) {
    std::cerr << "kovessa: " << PrintableHost(options.container) << ": the container header is damaged\n";
    return EXIT_UNUSABLE;
  }
  if (verdict != KeyVerdict::Accepted) {
    std::cerr << "kovessa: wrong key: this is not the key the container was made with"
                 " (upper and lower case count as different characters)\n";
    return EXIT_WRONG_KEY;
  }

  std::error_code error;
  std::filesystem::create_directories(options.directory, error);
  const std::filesystem::path directory = std::filesystem::weakly_canonical(options.directory, error);
  PosixFileSystem files;
  if (error || !std::filesystem::is_directory(directory) || !files.MapDrive('O', directory.string()) ||
      !files.SetCurrentDirectory(TARGET_ROOT)) {
    std::cerr << "kovessa: " << PrintableHost(options.directory) << ": not a directory that can be written\n";
    return EXIT_UNUSABLE;
  }

  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  ProgressBlockSource blocks(*opened.detected.source, CountBlocks(opened.detected), progress);
  TerminalUser user(files, ChoosePolicy(options.overwrite), options.quiet, progress);
  ExtractionSummary summary;
  const int extracted = ExtractAll(context, blocks, files, user, TARGET_ROOT, &summary);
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
  const std::string message = DescribeFailure(summary, containerDamaged);
  std::cerr << "kovessa: " << message << "\n";
  if (summary.passedOver > 1) {
    std::cerr << "kovessa: " << summary.passedOver << " files were not written\n";
  }
  return containerDamaged ? EXIT_UNUSABLE : EXIT_NOT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
