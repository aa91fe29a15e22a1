#include "cli/extract_command.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cipher/key_check.h"
#include "cli/exit_status.h"
#include "cli/opened_container.h"
#include "cli/seams.h"
#include "container/extract_all.h"
#include "container/title.h"
#include "longnames/rename_list.h"
#include "platform/code_page.h"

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
    std::cerr << "kovessa: " << options.keyFile << ": cannot be read\n";
    return false;
  }
  if (StandardInputIsTerminal()) {
    if (ReadSecretLine(std::string("Key for \"") + Printable(title) + "\": ", typed)) return true;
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

// Why a file is not where it was to be, in words.
const char* DescribeReason(FileReason reason) {
  switch (reason) {
    case FileReason::None:
      return "";
    case FileReason::NotRegularFile:
      return "a link, FIFO, device or directory lies at this name; it was left alone";
    case FileReason::IsTheInput:
      return "this is the container being read";
    case FileReason::NameTooLong:
      return "name too long for this file system";
    case FileReason::NameNotWritable:
      return "the stored name cannot be written as it stands (control characters, a broken two-byte "
             "character, or no name left once its directory parts are dropped)";
    case FileReason::NameTaken:
      return "another file of the container has this name";
    case FileReason::ReservedName:
      return "the name is that of the rename list or the rename program";
    case FileReason::PathTooLong:
      return "the path would be longer than 259 bytes";
    case FileReason::CreateRefused:
      return "it could not be created in the target directory";
    case FileReason::DiskFull:
      return "the disk is full";
    case FileReason::SizeLimit:
      return "the file size limit was reached";
    case FileReason::WriteFailed:
      return "it could not be written in full";
    case FileReason::DamagedData:
      return "its compressed data is damaged";
    case FileReason::StreamEnded:
      return "the container's data ends before this file does";
  }
  return "";
}

// Tells, for each file that is not under its stored name, what became of it. Returns true when
// every file was written or declined.
bool ReportFiles(PosixFileSystem& files, const ExtractionSummary& summary) {
  bool all = true;
  for (const ExtractedFile& file : summary.files) {
    const std::string stored = "\"" + Printable(file.storedName) + "\"";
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

// The input is never replaced by an output: the container file, or every file of a block folder.
void ProtectInput(PosixFileSystem& files, const std::string& container) {
  std::error_code error;
  if (std::filesystem::is_directory(container, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(container, error)) {
      if (entry.is_regular_file(error)) files.Protect(entry.path().string());
    }
  } else {
    files.Protect(container);
  }
}

}  // namespace

int RunExtract(const ExtractOptions& options) {
  OpenedContainer opened;
  if (int status = OpenContainer(options.container, options.nameKey, opened)) return status;
  ContainerContext& context = *opened.context;
  if (!ReadTitle(context)) {
    std::cerr << "kovessa: " << options.container << ": the container header is damaged\n";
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
    std::cerr << "kovessa: " << options.container << ": the container header is damaged\n";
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
    std::cerr << "kovessa: " << options.directory << ": not a directory that can be written\n";
    return EXIT_UNUSABLE;
  }

  ProtectInput(files, options.container);

  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  ProgressBlockSource blocks(*opened.detected.source, CountBlocks(opened.detected), progress);
  TerminalUser user(files, ChoosePolicy(options.overwrite), options.quiet, progress);
  ExtractionOptions how;
  // The tool writes every file under its stored name at once, and the overwrite question is
  // about that name; the rename list is written only when it is to be kept.
  how.names = options.shortNames ? NameRoad::ShortNames : NameRoad::LongNames;
  how.writeRenameList = options.shortNames || options.keepList;
  ExtractionSummary summary;
  ExtractAll(context, blocks, files, user, TARGET_ROOT, &summary, how);
  // The open block may now come from `blocks`, which ends with this function.
  CloseBlock(context);
  progress.Clear();

  if (!options.quiet) {
    for (const std::string& path : user.written) std::cout << path << "\n";
  }
  bool all = ReportFiles(files, summary);
  if (how.writeRenameList && !summary.listWritten && !summary.listDeclined) {
    std::cerr << "kovessa: " << RENAME_LIST_NAME << ": not written: " << DescribeReason(summary.listReason) << "\n";
    all = false;
  }
  switch (summary.failure) {
    case ExtractFailure::NoBlock:
    case ExtractFailure::DamagedHeader:
      std::cerr << "kovessa: " << options.container << ": the container header is damaged\n";
      return EXIT_UNUSABLE;
    case ExtractFailure::MissingBlock:
      std::cerr << "kovessa: " << options.container << ": the container is damaged: a block of its data is missing\n";
      return EXIT_UNUSABLE;
    case ExtractFailure::DamagedStream:
      std::cerr << "kovessa: " << options.container << ": the container is damaged: its data ends early\n";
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
  return all ? EXIT_ALL_WRITTEN : EXIT_NOT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
