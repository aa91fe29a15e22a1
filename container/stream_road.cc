// The road of one stream: the data stream read in order, each file's data through one
// StoredFileSource, into its output straight, through a scratch file, or decoded on the way.
#include <memory>

#include "container/data_source.h"
#include "container/extraction_record.h"
#include "container/file_road.h"
#include "container/file_streams.h"
#include "container/file_target.h"
#include "container/lzss_decoder.h"
#include "container/output_writer.h"
#include "container/stored_file_source.h"

namespace kovessa {

namespace {

// Writes on this thread, through a buffer, and says the file system's error of a failed write.
class DirectOutputWriter : public OutputWriter {
 public:
  DirectOutputWriter(File& file, FileSystem& files) : writer_(file), files_(files) {}
  int Write(const std::uint8_t* source, std::size_t count) override { return writer_.Write(source, count); }
  int Close(FileError& error) override {
    if (writer_.Close()) return 1;
    error = files_.LastError();
    return 0;
  }

 private:
  FileWriter writer_;
  FileSystem& files_;
};

class StreamRoad : public FileRoad {
 public:
  explicit StreamRoad(ExtractionRun& run) : run_(run) {
    const ContainerHeader& header = *run.header;
    DataSourceMaker* maker = run.options.dataSourceMaker;
    data_ = maker != nullptr ? maker->Make(run.context, run.instance, header.data, DataLength(header))
                             : MakePlainDataSource(run.context, run.instance, header.data);
  }

  void MakeRoom() override {}
  void FinishAll() override {}

  void Write(int index, Naming naming, FileEvents events) override {
    WriteFile(index, naming, events);
    FinishFile(run_, index, events, &naming);
  }

  void PassOver(int index, FileEvents events, const Naming*) override {
    events.streamFailed = !ReadThrough(index);
    FinishFile(run_, index, events);
  }

  void LeaveOut(int index, bool chosenLater) override {
    if (!run_.streamFailed && chosenLater && !ReadThrough(index)) FailStream(run_, index);
    FileEvents events;
    events.leftOut = true;
    FinishFile(run_, index, events);
  }

 private:
  // Whole stored files are copied in runs as large as a piece of the stream, which go to the
  // file without a copy into the writer's buffer; the decoder takes smaller ones.
  std::size_t RunSize(bool decoded) const { return decoded ? STORED_FILE_BUFFER_SIZE : DATA_PIECE_SIZE; }

  StoredFileSource Input(int index, bool decoded) {
    const StoredFileEntry& file = run_.header->files[index];
    return StoredFileSource(*data_, file.size, file.fill, RunSize(decoded));
  }

  // Reads file `index`'s stored bytes and drops them. Returns 0 when the stream fails.
  bool ReadThrough(int index) { return NoteStream(run_, Input(index, false).Finish()); }

  void WriteFile(int index, Naming& naming, FileEvents& events);
  // The file's data decoded (or copied, when stored plain) straight into `output`.
  void WriteStraight(StoredFileSource& input, File& output, FileEvents& events);
  // A compressed file's data copied to `scratch` as stored, then decoded from it into `output`.
  void WriteThroughScratch(StoredFileSource& input, std::unique_ptr<File>& scratch, File& output,
                           FileEvents& events);

  ExtractionRun& run_;
  std::unique_ptr<DataSource> data_;  // the deciphered data stream behind the header
  LzssWindow window_;
};

void StreamRoad::WriteFile(int index, Naming& naming, FileEvents& events) {
  const bool compressed = run_.header->compressed;
  const bool throughScratch = compressed && !run_.options.decodeFromStream;
  std::unique_ptr<File> output = run_.files.CreateTemporary(run_.directory);
  std::unique_ptr<File> scratch;
  if (output != nullptr && throughScratch) {
    scratch = run_.files.CreateScratch(run_.directory);
    if (scratch == nullptr) {
      events.createError = ErrorOrOther(run_.files.LastError());
      output.reset();
    }
  } else if (output == nullptr) {
    events.createError = ErrorOrOther(run_.files.LastError());
  }
  if (output == nullptr) {
    events.streamFailed = !ReadThrough(index);
    return;
  }
  // A file given up leaves nothing: its output has no name yet, and goes when this returns.
  StoredFileSource input = Input(index, compressed && !throughScratch);
  if (throughScratch) {
    WriteThroughScratch(input, scratch, *output, events);
  } else {
    WriteStraight(input, *output, events);
  }
  if (events.streamFailed || events.writeFailed || !events.complete) return;
  events.commit = PlaceFile(run_, index, *output, naming, events.commitReason);
}

// The stream is judged first (the whole stored file is read even when the decoder stops
// early), then the writes, then whether the data was whole.
void StreamRoad::WriteStraight(StoredFileSource& input, File& output, FileEvents& events) {
  const bool compressed = run_.header->compressed;
  OutputWriterMaker* maker = run_.options.outputWriterMaker;
  const std::unique_ptr<OutputWriter> writer = compressed && maker != nullptr
                                                   ? maker->Make(output)
                                                   : std::make_unique<DirectOutputWriter>(output, run_.files);
  const int passed = PassStoredFile(input, compressed, writer.get(), window_);
  FileError closeError = FileError::None;
  const int closed = writer->Close(closeError);
  if (!NoteStream(run_, input.Finish())) {
    events.streamFailed = true;
    return;
  }
  if (!closed) {
    events.writeFailed = true;
    events.writeError = closeError;
    return;
  }
  events.complete = !compressed || passed != 0;
}

void StreamRoad::WriteThroughScratch(StoredFileSource& input, std::unique_ptr<File>& scratch, File& output,
                                     FileEvents& events) {
  {
    FileWriter stored(*scratch);
    PassStoredFile(input, false, &stored, window_);
    events.writeFailed = !stored.Flush();
    if (events.writeFailed) events.writeError = run_.files.LastError();
  }
  events.streamFailed = !NoteStream(run_, input.Finish());
  if (events.streamFailed || events.writeFailed) return;
  if (!scratch->Seek(0)) {
    events.writeFailed = true;
    events.writeError = FileError::Other;
    return;
  }
  FileReader stored(*scratch);
  FileWriter decoded(output);
  const int complete = LzssDecode(stored, decoded, window_.bytes);
  if (!decoded.Close()) {
    events.writeFailed = true;
    events.writeError = run_.files.LastError();
    return;
  }
  events.complete = complete != 0;
  if (events.complete) scratch.reset();
}

}  // namespace

std::unique_ptr<FileRoad> MakeStreamRoad(ExtractionRun& run) { return std::make_unique<StreamRoad>(run); }

}  // namespace kovessa
