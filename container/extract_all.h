// Extraction: every stored file of the open container written into a target directory.
//
// Called once the key was accepted (the cipher is keyed) with "BLOCK0" open. Every stored name
// is reduced to a plain file name. Data is deciphered in large pieces (by other threads where
// the options supply them) and written into the target directory without a name (or under a
// temporary one); only a whole, valid file is given its name, so a declined, damaged or failed
// file never touches what lies at its name, and a name taken by someone else meanwhile is never
// replaced unless the user agrees. A compressed container's files pass through a scratch file
// that has no name on disk, or are decoded straight from the stream when the options say so.
// Nothing is opened through a link, nor as a FIFO or device: such names are passed over.
//
// One failure costs only its own file: the extraction goes on with the next one (only a stream
// that ends early stops it), and the result says, file by file, what became of each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "container/data_source.h"
#include "container/file_jobs.h"
#include "container/output_writer.h"
#include "seams/block_source.h"
#include "seams/file_system.h"
#include "seams/user_seam.h"

namespace kovessa {

// Deciphered data is taken from the stream in pieces of this size (a multiple of 8).
constexpr std::size_t DATA_PIECE_SIZE = 256 * 1024;

// Which names the files are written under.
enum class NameRoad {
  // Every file under its short name, recorded with its stored name in the rename list, for a
  // rename program to give the long names afterwards.
  ShortNames,
  // Every file straight under its stored name, which is the name the overwrite question is
  // about; the short name is used only where the stored name cannot be.
  LongNames,
};

struct ExtractionOptions {
  NameRoad names = NameRoad::ShortNames;
  // Write the rename list "InFile.dat" into the target directory once every file is handled
  // (asking before an existing file of that name is replaced). Otherwise no list is written.
  bool writeRenameList = true;
  // Supplies the deciphered data stream (see data_source.h); when null it is read and
  // deciphered piece by piece on this thread.
  DataSourceMaker* dataSourceMaker = nullptr;
  // A compressed container's files are decoded straight from the data stream as it comes
  // (which suits a source that deciphers ahead) rather than through a scratch file.
  bool decodeFromStream = false;
  // On that road, supplies the writers of the decoded data (see output_writer.h); when null the
  // decoded data is written on this thread.
  OutputWriterMaker* outputWriterMaker = nullptr;
  // Supplies jobs on other threads (see file_jobs.h): then, where the data spreads over several
  // files (none holds half of it), each file is read, deciphered, decoded and written by a job
  // of its own, several at once, while names, questions, reports, the putting in place of
  // finished files and the rename list's entries stay on this thread, in stored order. The jobs
  // write their files from their own threads: the file system must allow writes to different
  // open files from several threads at once, beside its other calls on this thread.
  FileJobsMaker* fileJobsMaker = nullptr;
  // One flag per stored file, in stored order: only the flagged files are extracted, the others
  // are left out (NotChosen) and their data is read only where the one stream must pass it to
  // reach a chosen file. Null chooses every file.
  const std::vector<bool>* chosen = nullptr;
  // Files not to be written (by stored index; shorter than the file count is allowed): their
  // data is read through and each is recorded Damaged, NotAuthentic. For files that failed a
  // check made before the extraction.
  const std::vector<bool>* refusedFiles = nullptr;
};

// What became of one stored file.
enum class FileStatus {
  Written,        // under the name it was to have (its short name on the short-name road)
  Declined,       // a file of its name exists and was kept, as the user chose
  PassedOver,     // not written; `reason` says why
  Damaged,        // its data is damaged or cut off; nothing of it was written
  KeptShortName,  // written under its short name: its stored name cannot be used (`reason`)
  FallbackName,   // written under a made-up name: its stored name cannot be written at all
  NotChosen,      // left out: the options chose other files
};

enum class FileReason {
  None,
  NotRegularFile,   // a link, FIFO, device, socket or directory lies at the name
  IsTheInput,       // the name is that of the container being read
  NameTooLong,      // the name is too long for this file system
  NameNotWritable,  // control characters, a broken two-byte character, nothing left after
                    // the directory parts were dropped, or a name the file system refuses
  NameTaken,        // another file of the same container has this name
  ReservedName,     // the name of the rename list or the rename program
  PathTooLong,      // directory and name do not fit in 259 bytes
  CreateRefused,    // the file system refused to create the file
  CreateDenied,     // no permission to create the file, or a read-only medium
  TooManyOpen,      // the process or the system had too many files open
  DiskFull,         // a write came up short: the disk is full
  SizeLimit,        // a write came up short: the file size limit was reached
  WriteFailed,      // another write or close error
  DamagedData,      // compressed data that ends before its end item
  StreamEnded,      // the container's data ends (or a block is missing) before this file's end
  NotAuthentic,     // refused by the caller: it does not match the container's integrity record
};

struct ExtractedFile {
  std::string storedName;  // the name as unscrambled, code page 932, before reduction
  std::string name;        // the bare name under which the file lies now; empty when not on disk
  std::string path;        // the target directory joined with `name`; empty when not on disk
  FileStatus status = FileStatus::PassedOver;
  FileReason reason = FileReason::None;
};

enum class ExtractFailure {
  None = 0,
  NoBlock,          // no block was open
  DamagedHeader,    // the header cannot be walked or breaks its limits; nothing was written
  MissingBlock,     // the stream needed a block that does not exist
  DamagedStream,    // the stream runs past the real end of a block
  WriteFailed,      // a write came up short (a full disk, a size limit)
  OutputRefused,    // a file could not be created; later files were still written
  NamePassedOver,   // a name that cannot be written here (a link or FIFO at it, path too long)
  DamagedFile,      // a compressed file ended before its end item
  NameChanged,      // a file was written, but not under the name it was to have
};

struct ExtractionSummary {
  ExtractFailure failure = ExtractFailure::None;  // the first failure met
  std::string failedName;                          // the stored name of the file it met, if any
  int written = 0;     // files on disk now (under any name)
  int declined = 0;
  int passedOver = 0;  // neither on disk nor declined
  std::vector<ExtractedFile> files;  // one per stored file, in stored order

  // The rename list, when it was to be written.
  bool listWritten = false;
  bool listDeclined = false;  // an existing "InFile.dat" was kept, as the user chose
  FileReason listReason = FileReason::None;
  std::string listPath;

  // 1 when every file was written under the name it was to have, or declined.
  bool AllWritten() const { return failure == ExtractFailure::None; }
};

// 1 to write `path`: when no file of that name exists, or when `user` agrees to overwrite it.
// Never asks about a link, FIFO or directory (0).
int ConfirmOverwrite(FileSystem& files, ExtractionUser& user, const char* path);

// Returns 1 when every file was written under the name it was to have, or declined; 0
// otherwise. Every file written is reported to `user`, each with its final path; the summary
// tells what became of each file.
int ExtractAll(ContainerContext& context, BlockSource& instance, FileSystem& files, ExtractionUser& user,
               const char* directory, ExtractionSummary* summary = nullptr,
               const ExtractionOptions& options = ExtractionOptions{});

}  // namespace kovessa
