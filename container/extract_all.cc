#include "container/extract_all.h"

#include <cstring>
#include <memory>

#include "container/block_stream.h"
#include "container/container_header.h"
#include "container/data_source.h"
#include "container/file_streams.h"
#include "container/lzss_decoder.h"
#include "container/plain_file_name.h"
#include "longnames/path_join.h"
#include "longnames/rename_list.h"
#include "longnames/short_names.h"

namespace kovessa {

namespace {

// Everything one extraction works with, allocated once per call and of fixed size.
struct Working {
  ContainerHeader header;
  std::uint8_t chunk[DATA_CHUNK];
  std::uint8_t window[LZSS_WINDOW_SIZE];
  char target[PATH_BUFFER_SIZE];
};

class Extraction {
 public:
  Extraction(ContainerContext& context, BlockSource& instance, FileSystem& files, ExtractionUser& user,
             const char* directory, ExtractionSummary& summary, DataSourceMaker* dataSourceMaker)
      : context_(context), instance_(instance), files_(files), user_(user), directory_(directory),
        summary_(summary), dataSourceMaker_(dataSourceMaker) {}

  int Run();
  bool UsesTemporaryFile() const { return usesTemporaryFile_; }
  // Ends the data stream and closes the rename list.
  void Close() {
    data_.reset();
    list_.reset();
  }

 private:
  // Records a failure; the first one is the one reported.
  void Fail(ExtractFailure failure) {
    if (summary_.failure == ExtractFailure::None) {
      summary_.failure = failure;
      summary_.failedName = currentName_;
    }
  }
  // Passes one file's data: deciphered, the fill dropped, written to `output` when there is
  // one. Returns 0 when the stream fails or a write comes up short: the extraction ends.
  int PassData(const StoredFileEntry& file, FileWriter* output);
  // Decodes the temporary file into the target. Returns 1 when the target was written in full.
  int DecodeIntoTarget();
  int ExtractFile(StoredFileEntry& file, const char* storedName);

  ContainerContext& context_;
  BlockSource& instance_;
  FileSystem& files_;
  ExtractionUser& user_;
  const char* directory_;
  ExtractionSummary& summary_;
  DataSourceMaker* dataSourceMaker_;
  std::unique_ptr<Working> work_ = std::make_unique<Working>();
  std::unique_ptr<DataSource> data_;
  std::unique_ptr<File> list_;
  bool usesTemporaryFile_ = false;
  const char* currentName_ = "";  // the stored name of the file being extracted
};

int Extraction::PassData(const StoredFileEntry& file, FileWriter* output) {
  std::uint64_t remaining = static_cast<std::uint64_t>(file.size) + file.fill;
  while (remaining > 0) {
    const std::size_t length = remaining < DATA_CHUNK ? static_cast<std::size_t>(remaining) : DATA_CHUNK;
    StreamStatus status = data_->Read(work_->chunk, length);
    if (status != StreamStatus::Ok) {
      Fail(status == StreamStatus::MissingBlock ? ExtractFailure::MissingBlock : ExtractFailure::DamagedStream);
      return 0;
    }
    const std::size_t keep = remaining <= DATA_CHUNK ? length - file.fill : length;
    if (output != nullptr && !output->Write(work_->chunk, keep)) {
      Fail(ExtractFailure::WriteFailed);
      return 0;
    }
    remaining -= length;
  }
  return 1;
}

int Extraction::DecodeIntoTarget() {
  std::unique_ptr<File> temporary = files_.Open(TEMPORARY_FILE_NAME, FileMode::Read);
  std::unique_ptr<File> target = files_.Open(work_->target, FileMode::CreateWrite);
  if (temporary == nullptr || target == nullptr) {
    Fail(ExtractFailure::OutputRefused);
    return 0;
  }
  FileReader input(*temporary);
  FileWriter output(*target);
  const int decoded = LzssDecode(input, output, work_->window);
  const int closed = output.Close();
  if (!decoded || !closed) {
    // A stream that stopped short while the writes went through is damaged data.
    Fail(closed ? ExtractFailure::DamagedFile : ExtractFailure::WriteFailed);
    return 0;
  }
  return 1;
}

int Extraction::ExtractFile(StoredFileEntry& file, const char* storedName) {
  currentName_ = storedName;
  char* name = file.name;
  if (!IsWritableFileName(name)) {
    // Never recorded in the rename list (the count left it out): only its data is passed.
    ++summary_.passedOver;
    Fail(ExtractFailure::NamePassedOver);
    return PassData(file, nullptr);
  }
  AssignShortName(files_, list_.get(), name, directory_);
  if (!JoinPath(work_->target, directory_, name)) {
    DropLastRenameEntry(list_.get());
    ++summary_.passedOver;
    Fail(ExtractFailure::NamePassedOver);
    return PassData(file, nullptr);
  }
  if (!ConfirmOverwrite(files_, user_, work_->target)) {
    DropLastRenameEntry(list_.get());
    ++summary_.declined;
    return PassData(file, nullptr);
  }

  const bool compressed = work_->header.compressed;
  std::unique_ptr<File> output = files_.Open(compressed ? TEMPORARY_FILE_NAME : work_->target, FileMode::CreateWrite);
  if (output == nullptr) {
    ++summary_.passedOver;
    Fail(ExtractFailure::OutputRefused);
    return PassData(file, nullptr);
  }
  FileWriter writer(*output);
  if (!PassData(file, &writer)) {
    return 0;
  }
  if (!writer.Close()) {
    Fail(ExtractFailure::WriteFailed);
    return 0;
  }
  if (compressed && !DecodeIntoTarget()) {
    ++summary_.passedOver;
    return 1;
  }
  ++summary_.written;
  user_.ReportWrittenFile(work_->target);
  return 1;
}

int Extraction::Run() {
  char listPath[PATH_BUFFER_SIZE];
  if (JoinPath(listPath, directory_, RENAME_LIST_NAME)) {
    list_ = files_.Open(listPath, FileMode::CreateReadWrite);
  }
  if (context_.blockHandle == 0) {
    Fail(ExtractFailure::NoBlock);
    return 0;
  }
  ContainerHeader& header = work_->header;
  if (ReadContainerHeader(context_, context_.nameKey, header) != HeaderStatus::Ok) {
    Fail(ExtractFailure::DamagedHeader);
    return 0;
  }
  context_.keyLength = header.keyLength;
  context_.fileCount = header.fileCount;
  usesTemporaryFile_ = header.compressed;
  // All names are reduced before any file is written; those that cannot be written at all are
  // left out of the rename list's count, so the list holds exactly the entries it counts.
  std::uint16_t listed = 0;
  for (int i = 0; i < header.fileCount; ++i) {
    ReduceToPlainFileName(header.files[i].name);
    listed = static_cast<std::uint16_t>(listed + (IsWritableFileName(header.files[i].name) ? 1 : 0));
  }
  WriteRenameCount(list_.get(), listed);

  std::uint64_t dataLength = 0;
  for (int i = 0; i < header.fileCount; ++i) dataLength += std::uint64_t{header.files[i].size} + header.files[i].fill;
  data_ = dataSourceMaker_ != nullptr ? dataSourceMaker_->Make(context_, instance_, header.data, dataLength)
                                      : MakePlainDataSource(context_, instance_, header.data);
  for (int i = 0; i < header.fileCount; ++i) {
    char storedName[NAME_ENTRY_SIZE];
    std::strcpy(storedName, header.files[i].name);
    const int goOn = ExtractFile(header.files[i], storedName);
    currentName_ = "";
    if (!goOn) {
      break;
    }
  }
  return summary_.failure == ExtractFailure::None ? 1 : 0;
}

}  // namespace

int ConfirmOverwrite(FileSystem& files, ExtractionUser& user, const char* path) {
  std::unique_ptr<File> existing = files.Open(path, FileMode::Read);
  if (existing == nullptr) {
    return 1;
  }
  existing.reset();
  return user.ConfirmOverwrite(path) ? 1 : 0;
}

int ExtractAll(ContainerContext& context, BlockSource& instance, FileSystem& files, ExtractionUser& user,
               const char* directory, ExtractionSummary* summary, DataSourceMaker* dataSourceMaker) {
  ExtractionSummary local;
  ExtractionSummary& result = summary != nullptr ? *summary : local;
  result = ExtractionSummary{};
  Extraction extraction(context, instance, files, user, directory, result, dataSourceMaker);
  const int succeeded = extraction.Run();
  extraction.Close();
  // The temporary file holds deciphered data: it never stays behind, on failure either.
  if (extraction.UsesTemporaryFile()) {
    files.Remove(TEMPORARY_FILE_NAME);
  }
  return succeeded;
}

}  // namespace kovessa
