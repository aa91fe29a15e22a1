// Extraction: every stored file of the open container written into a target directory.
//
// Called once the key was accepted (the cipher is keyed) with "BLOCK0" open. Every stored name
// is reduced to a plain file name and written under its short name; the rename list
// "InFile.dat" in the target directory records each pair. Data is deciphered 256 bytes at a
// time; a compressed container's files pass through the temporary file "ZEF18~40.TMP" in the
// file system's current directory, which is removed afterwards, on failure too.
#pragma once

#include <string>

#include "container/container_context.h"
#include "container/data_source.h"
#include "seams/block_source.h"
#include "seams/file_system.h"
#include "seams/user_seam.h"

namespace kovessa {

constexpr const char* TEMPORARY_FILE_NAME = "ZEF18~40.TMP";
constexpr int DATA_CHUNK = 256;

enum class ExtractFailure {
  None = 0,
  NoBlock,          // no block was open
  DamagedHeader,    // the header cannot be walked or breaks its limits; nothing was written
  MissingBlock,     // the stream needed a block that does not exist
  DamagedStream,    // the stream runs past the real end of a block
  WriteFailed,      // a write came up short (a full disk)
  OutputRefused,    // a file could not be created; later files were still written
  NamePassedOver,   // a name that cannot be written here (empty, "." or "..", path too long)
  DamagedFile,      // a compressed file ended before its end item
};

struct ExtractionSummary {
  ExtractFailure failure = ExtractFailure::None;  // the first failure met
  std::string failedName;                          // the stored name of the file it met, if any
  int written = 0;
  int declined = 0;
  int passedOver = 0;  // neither written nor declined
};

// 1 to write `path`: when no file of that name exists, or when `user` agrees to overwrite it.
int ConfirmOverwrite(FileSystem& files, ExtractionUser& user, const char* path);

// Returns 1 when every file was written or declined, 0 otherwise. Files that could not be
// written are not reported; files after them still are, unless the stream itself failed.
// `dataSourceMaker`, when given, supplies the deciphered data stream (see data_source.h);
// otherwise it is read and deciphered piece by piece on this thread.
int ExtractAll(ContainerContext& context, BlockSource& instance, FileSystem& files, ExtractionUser& user,
               const char* directory, ExtractionSummary* summary = nullptr,
               DataSourceMaker* dataSourceMaker = nullptr);

}  // namespace kovessa
