// Map: working storage - names (reduction, fallbacks) - choosing a file's target - passing and
// writing data - one file - the rename list - the run.
#include "container/extract_all.h"

#include <cstring>
#include <deque>
#include <memory>

#include "container/block_stream.h"
#include "container/container_header.h"
#include "container/data_source.h"
#include "container/file_outcome.h"
#include "container/file_streams.h"
#include "container/lzss_decoder.h"
#include "container/plain_file_name.h"
#include "container/stored_file_job.h"
#include "container/stored_file_source.h"
#include "container/stream_range.h"
#include "container/wipe_bytes.h"
#include "longnames/name_set.h"
#include "longnames/path_join.h"
#include "longnames/rename_list.h"
#include "longnames/short_names.h"

namespace kovessa {

namespace {

// Everything one extraction works with, allocated once per call and of fixed size.
struct Working {
  ContainerHeader header;
  std::uint8_t window[LZSS_WINDOW_SIZE];
  char target[PATH_BUFFER_SIZE];
};

// One entry of the rename list, kept until the list is written.
struct ListEntry {
  std::string shortName;
  std::string longName;
  std::uint8_t state;
};

// Where a file is to go, once its name is settled. Nothing is made at the name before the
// file is whole: the commit then fails on a name that was taken meanwhile, and the name is
// settled again from what lies there now.
struct Target {
  enum class Kind { Ready, Declined, PassedOver } kind = Kind::PassedOver;
  // A file lies at the name and is to be replaced (the user agreed, or is still to be asked).
  bool replace = false;
  // On the road of jobs: a file lies at the name, and the user is asked about it once every
  // earlier file is done and reported, as the files come one after the other; till then the
  // file is made as if the answer were yes.
  bool askLater = false;
  FileReason reason = FileReason::None;
};

// The name a file is to have, and what it becomes when written under it.
struct Naming {
  std::string name;  // bare
  std::string path;  // in the target directory
  Target target;
  NameGiven given = NameGiven::Intended;
  FileReason nameReason = FileReason::None;
  bool storedName = false;  // the stored name itself, on the road of long names
};

// A file handed to a job, kept until its result is taken, in stored order.
struct PendingFile {
  int index = 0;
  StoredFileJob job;
  FileEvents events;  // what happened to it so far
  // Written (the job writes it): where, and under which name.
  bool toWrite = false;
  std::unique_ptr<File> output;
  Naming naming;
};

// Faults of the room files take (data, entries, descriptors, size): a file that meets one while
// others are made at once is made again alone, so that the same files are written whatever the
// number of threads.
bool IsLackOfRoom(FileError error) {
  return error == FileError::NoSpace || error == FileError::TooLarge || error == FileError::TooManyOpen;
}

// A file system that failed without saying why is taken as having refused.
FileError ErrorOrOther(FileError error) { return error == FileError::None ? FileError::Other : error; }

bool IsOnDisk(FileStatus status) {
  return status == FileStatus::Written || status == FileStatus::KeptShortName || status == FileStatus::FallbackName;
}

FileEvents NeverReached() {
  FileEvents events;
  events.streamFailedBefore = true;
  return events;
}

class Extraction {
 public:
  Extraction(ContainerContext& context, BlockSource& instance, FileSystem& files, ExtractionUser& user,
             const char* directory, ExtractionSummary& summary, const ExtractionOptions& options)
      : context_(context), instance_(instance), files_(files), user_(user), directory_(directory),
        summary_(summary), options_(options) {}

  void Run();

 private:
  void Fail(ExtractFailure failure, const std::string& storedName) {
    if (summary_.failure == ExtractFailure::None) {
      summary_.failure = failure;
      summary_.failedName = storedName;
    }
  }
  void SettleNames();
  // The names a short name of file `index` must not take.
  NameSet NamesToAvoid(int index) const;
  // Why the stored name `plain` cannot be used on the road of long names, None when it can;
  // when it can, `work_->target` is its path.
  FileReason StoredNameBar(const std::string& plain);
  // What happens at `path`. On the road of jobs the question about an existing file waits for
  // its turn unless `askNow`.
  Target Prepare(const char* path, bool askNow = false);
  // Settles file `index`'s name: the stored name first on the road of long names, unless
  // `shortBecause` says why it cannot be; else a short name. `askNow` as for Prepare.
  void Settle(int index, Naming& naming, FileReason shortBecause, bool askNow);
  // Gives the finished `output` its name. A name taken meanwhile is settled again from what lies
  // there now (asked about, or another short name), and so is a stored name the file system
  // refuses. Returns Written, Declined or PassedOver (with `reason`, and the file system's
  // `error` where it refused).
  FileStatus Place(int index, File& output, Naming& naming, FileReason& reason, FileError* error = nullptr);
  // Passes one file's data: deciphered, the fill dropped, written to `output` while there is
  // one and its writes go through. Returns 0 when the stream fails: the extraction ends.
  int PassData(const StoredFileEntry& file, FileWriter* output, bool& writeFailed);
  // Writes the file's data to a temporary file and puts it in place, noting in `events` what
  // happened on the way.
  void WriteFile(int index, Naming& naming, FileEvents& events);
  void ExtractFile(int index);
  bool Chosen(int index) const {
    if (options_.chosen == nullptr) return true;
    const auto at = static_cast<std::size_t>(index);
    return at < options_.chosen->size() && (*options_.chosen)[at];
  }
  void LeaveOut(int index);
  // The record, the report and the rename list's entry of a file written under `name`.
  void Written(int index, const std::string& name, const char* path, const FileOutcome& outcome);
  void Record(int index, const FileOutcome& outcome, const char* name = nullptr, const char* path = nullptr);
  // The outcome of a file the rule decides from `events`: recorded, and reported and listed
  // when the file is on disk under `naming`.
  void Finish(int index, const FileEvents& events, const Naming* naming = nullptr);
  void WriteRenameList();

  // The road of jobs: each file's data is read, and written when it is to be, by a job; the
  // results are taken in stored order.
  PendingFile& AddPending(int index, FileWork work);
  // Gives a file to be written its temporary file; where none can be made, the file is passed
  // over instead, for the reason why.
  void OpenOutput(PendingFile& pending);
  void Launch(PendingFile& pending);
  void PassOverByJob(int index, const FileEvents& events);
  void WriteByJob(int index, const Naming& naming, const FileEvents& events);
  // Ends the jobs of the files after the oldest and drops their outputs, till StartLater.
  void StopLater();
  void StartLater();
  void WriteAgainAlone(PendingFile& pending);
  void TakeOldest();
  void TakeAll() {
    while (!pending_.empty()) TakeOldest();
  }

  ContainerContext& context_;
  BlockSource& instance_;
  FileSystem& files_;
  ExtractionUser& user_;
  const char* directory_;
  ExtractionSummary& summary_;
  const ExtractionOptions& options_;
  std::unique_ptr<Working> work_ = std::make_unique<Working>();
  std::unique_ptr<DataSource> data_;  // the deciphered data stream behind the header
  // The stream is passed in pieces of DATA_PIECE_SIZE bytes, large enough for the cipher's
  // widest path, which go to the file without a copy into the writer's buffer.
  std::vector<std::uint8_t> pieces_;
  bool streamFailed_ = false;
  StreamStatus streamStatus_ = StreamStatus::Ok;

  std::vector<std::string> plainNames_;  // per file: the name it is to have
  std::vector<bool> fallback_;           // per file: a made-up name
  NameSet given_;                        // names given to files of this extraction so far
  std::vector<ListEntry> list_;

  std::unique_ptr<FileJobs> jobs_;  // null on the road of one stream read in order
  StreamLayout layout_;
  std::vector<std::uint64_t> offsets_;  // per file: where its stored bytes begin in the stream
  std::deque<std::unique_ptr<PendingFile>> pending_;
};

// Reduces every stored name and gives a made-up name to those that cannot be written as they
// stand, unlike any other name of the container.
void Extraction::SettleNames() {
  ContainerHeader& header = work_->header;
  NameSet clean;
  for (int i = 0; i < header.fileCount; ++i) {
    summary_.files[static_cast<std::size_t>(i)].storedName = header.files[i].name;
    ReduceToPlainFileName(header.files[i].name);
    fallback_.push_back(!IsCleanFileName(header.files[i].name));
    if (!fallback_.back()) clean.Add(header.files[i].name);
  }
  for (int i = 0; i < header.fileCount; ++i) {
    if (!fallback_[static_cast<std::size_t>(i)]) {
      plainNames_.emplace_back(header.files[i].name);
      continue;
    }
    char name[64];
    for (int attempt = 0;; ++attempt) {
      MakeFallbackName(i + 1, attempt, header.files[i].name, name, sizeof name);
      if (!clean.Contains(name)) break;
    }
    clean.Add(name);
    plainNames_.emplace_back(name);
  }
}

// Every other file's name, and every name given so far, in any case.
NameSet Extraction::NamesToAvoid(int index) const {
  NameSet avoid = given_;
  const std::string own = FoldedName(plainNames_[static_cast<std::size_t>(index)]);
  for (std::size_t i = 0; i < plainNames_.size(); ++i) {
    // A name the file shares with others is its own until it is given (then `given_` has it).
    if (FoldedName(plainNames_[i]) != own) avoid.Add(plainNames_[i]);
  }
  for (const ListEntry& entry : list_) avoid.Add(entry.shortName);
  return avoid;
}

// Settles what happens at `path`: nothing there, so the file may take the name; a file there,
// so the user is asked; anything else is passed over and never opened.
Target Extraction::Prepare(const char* path, bool askNow) {
  Target target;
  switch (files_.Inspect(path)) {
    case EntryKind::File:
      target.kind = Target::Kind::Ready;
      target.replace = true;
      if (jobs_ != nullptr && !askNow) {
        target.askLater = true;
      } else if (!user_.ConfirmOverwrite(path)) {
        target.kind = Target::Kind::Declined;
      }
      return target;
    case EntryKind::Protected:
      target.reason = FileReason::IsTheInput;
      return target;
    case EntryKind::Directory:
    case EntryKind::Other:
      target.reason = FileReason::NotRegularFile;
      return target;
    case EntryKind::None:
      target.kind = Target::Kind::Ready;
      return target;
  }
  return target;
}

FileReason Extraction::StoredNameBar(const std::string& plain) {
  // The names of the list and the rename program matter only where the list is written.
  if (options_.writeRenameList && IsReservedName(plain.c_str())) return FileReason::ReservedName;
  if (given_.Contains(plain)) return FileReason::NameTaken;
  if (!JoinPath(work_->target, directory_, plain.c_str())) return FileReason::PathTooLong;
  return FileReason::None;
}

void Extraction::Settle(int index, Naming& naming, FileReason shortBecause, bool askNow) {
  const std::string& plain = plainNames_[static_cast<std::size_t>(index)];
  const bool fallback = fallback_[static_cast<std::size_t>(index)];
  naming.given = fallback ? NameGiven::Fallback : NameGiven::Intended;
  naming.nameReason = fallback ? FileReason::NameNotWritable : FileReason::None;
  naming.storedName = false;
  if (options_.names == NameRoad::LongNames) {
    if (shortBecause == FileReason::None) shortBecause = StoredNameBar(plain);
    if (shortBecause == FileReason::None) {
      naming.name = plain;
      naming.path = work_->target;
      naming.storedName = true;
      naming.target = Prepare(work_->target, askNow);
      given_.Add(naming.name);
      return;
    }
    naming.given = NameGiven::KeptShort;
    naming.nameReason = shortBecause;
  }
  const NameSet avoid = NamesToAvoid(index);
  ShortNameChoice choice = ChooseShortName(files_, plain.c_str(), directory_, &avoid, CandidateProbe::LookOnly);
  if (avoid.Contains(choice.name)) {
    // Every short name is another file's: a made-up name keeps the two apart.
    for (int attempt = 0; avoid.Contains(choice.name) || IsReservedName(choice.name); ++attempt) {
      MakeFallbackName(index + 1, attempt, plain.c_str(), choice.name, sizeof choice.name);
    }
    naming.given = NameGiven::Fallback;
    naming.nameReason = FileReason::NameTaken;
  }
  naming.name = choice.name;
  given_.Add(naming.name);
  if (!JoinPath(work_->target, directory_, choice.name)) {
    naming.path.clear();
    naming.target = Target{};
    naming.target.reason = FileReason::PathTooLong;
    return;
  }
  naming.path = work_->target;
  naming.target = Prepare(work_->target, askNow);
}

FileStatus Extraction::Place(int index, File& output, Naming& naming, FileReason& reason, FileError* refusal) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const FileSystem::Replace replace = naming.target.replace ? FileSystem::Replace::Yes : FileSystem::Replace::No;
    if (files_.Commit(output, naming.path.c_str(), replace)) {
      return FileStatus::Written;
    }
    const FileError error = files_.LastError();
    if (error == FileError::Exists && !naming.target.replace) {
      // Something came to the name meanwhile: it is this run's no more.
      if (naming.storedName) {
        naming.target = Prepare(naming.path.c_str(), true);
      } else {
        Settle(index, naming, naming.nameReason == FileReason::None ? FileReason::NameTaken : naming.nameReason, true);
      }
    } else if ((error == FileError::NameTooLong || error == FileError::BadName) && naming.storedName) {
      Settle(index, naming, error == FileError::NameTooLong ? FileReason::NameTooLong : FileReason::NameNotWritable,
             true);
    } else {
      reason = ReasonOfCreateError(error);
      if (refusal != nullptr) *refusal = error;
      return FileStatus::PassedOver;
    }
    if (naming.target.kind == Target::Kind::Declined) {
      return FileStatus::Declined;
    }
    if (naming.target.kind != Target::Kind::Ready) {
      reason = naming.target.reason;
      return FileStatus::PassedOver;
    }
  }
  reason = FileReason::NotRegularFile;
  return FileStatus::PassedOver;
}

int Extraction::PassData(const StoredFileEntry& file, FileWriter* output, bool& writeFailed) {
  std::uint8_t* const piece = pieces_.data();
  const std::size_t pieceSize = pieces_.size();
  std::uint64_t remaining = StoredLength(file);
  while (remaining > 0) {
    const std::size_t length = remaining < pieceSize ? static_cast<std::size_t>(remaining) : pieceSize;
    StreamStatus status = data_->Read(piece, length);
    if (status != StreamStatus::Ok) {
      streamStatus_ = status;
      streamFailed_ = true;
      return 0;
    }
    const std::size_t keep = remaining <= pieceSize ? length - file.fill : length;
    if (output != nullptr && !writeFailed && !output->Write(piece, keep)) {
      writeFailed = true;  // the data is still read through, so the next file starts right
    }
    remaining -= length;
  }
  return 1;
}

void Extraction::WriteFile(int index, Naming& naming, FileEvents& events) {
  const StoredFileEntry& file = work_->header.files[index];
  bool writeFailed = false;
  std::unique_ptr<File> output = files_.CreateTemporary(directory_);
  std::unique_ptr<File> scratch;
  const bool decodeFromStream = work_->header.compressed && options_.decodeFromStream;
  if (output != nullptr && work_->header.compressed && !decodeFromStream) {
    scratch = files_.CreateScratch(directory_);
    if (scratch == nullptr) {
      events.createError = ErrorOrOther(files_.LastError());
      output.reset();
    }
  } else if (output == nullptr) {
    events.createError = ErrorOrOther(files_.LastError());
  }
  if (output == nullptr) {
    events.streamFailed = !PassData(file, nullptr, writeFailed);
    return;
  }
  // A file given up leaves nothing: its output has no name yet, and goes when this returns.
  auto writeError = [&](FileError error) {
    events.writeFailed = true;
    events.writeError = error;
  };

  if (decodeFromStream) {
    // The same checks in the same order as through the scratch file: the stream first (the
    // whole stored file is read even when the decoder stops early), then the writes, then
    // whether the data was whole.
    StoredFileSource input(*data_, file.size, file.fill);
    int complete = 0;
    int closed = 0;
    FileError closeError = FileError::None;
    if (options_.outputWriterMaker != nullptr) {
      const std::unique_ptr<OutputWriter> decoded = options_.outputWriterMaker->Make(*output);
      complete = LzssDecode(input, *decoded, work_->window);
      closed = decoded->Close(closeError);
    } else {
      FileWriter decoded(*output);
      complete = LzssDecode(input, decoded, work_->window);
      closed = decoded.Close();
      closeError = files_.LastError();
    }
    const StreamStatus status = input.Finish();
    if (status != StreamStatus::Ok) {
      streamStatus_ = status;
      streamFailed_ = true;
      events.streamFailed = true;
      return;
    }
    if (!closed) return writeError(closeError);
    events.complete = complete != 0;
    if (!events.complete) return;
    events.commit = Place(index, *output, naming, events.commitReason);
    return;
  }

  bool streamGood = true;
  {
    FileWriter writer(scratch != nullptr ? *scratch : *output);
    streamGood = PassData(file, &writer, writeFailed) != 0;
    writeFailed = writeFailed || !(scratch != nullptr ? writer.Flush() : writer.Close());
    if (writeFailed) events.writeError = files_.LastError();
  }
  events.streamFailed = !streamGood;
  events.writeFailed = writeFailed;
  if (events.streamFailed || events.writeFailed) return;
  if (scratch != nullptr) {
    if (!scratch->Seek(0)) return writeError(FileError::Other);
    FileReader input(*scratch);
    FileWriter decoded(*output);
    const int complete = LzssDecode(input, decoded, work_->window);
    const int closed = decoded.Close();
    if (!closed) return writeError(files_.LastError());
    events.complete = complete != 0;
    if (!events.complete) return;
    scratch.reset();
  }
  events.commit = Place(index, *output, naming, events.commitReason);
}

void Extraction::Finish(int index, const FileEvents& events, const Naming* naming) {
  FileEvents facts = events;
  if (naming != nullptr) {
    facts.name = naming->given;
    facts.nameReason = naming->nameReason;
  }
  const FileOutcome outcome = DecideOutcome(facts);
  if (naming != nullptr && IsOnDisk(outcome.status)) {
    Written(index, naming->name, naming->path.c_str(), outcome);
    return;
  }
  Record(index, outcome);
}

void Extraction::Record(int index, const FileOutcome& outcome, const char* name, const char* path) {
  const FileStatus status = outcome.status;
  const FileReason reason = outcome.reason;
  ExtractedFile& result = summary_.files[static_cast<std::size_t>(index)];
  result.status = status;
  result.reason = reason;
  if (name != nullptr) {
    result.name = name;
    result.path = path;
  }
  switch (status) {
    case FileStatus::Written:
      ++summary_.written;
      return;
    case FileStatus::KeptShortName:
    case FileStatus::FallbackName:
      ++summary_.written;
      Fail(ExtractFailure::NameChanged, result.storedName);
      return;
    case FileStatus::Declined:
      ++summary_.declined;
      return;
    case FileStatus::NotChosen:
      return;
    case FileStatus::Damaged:
      ++summary_.passedOver;
      if (reason == FileReason::StreamEnded) {
        Fail(streamStatus_ == StreamStatus::MissingBlock ? ExtractFailure::MissingBlock : ExtractFailure::DamagedStream,
             result.storedName);
      } else {
        Fail(ExtractFailure::DamagedFile, result.storedName);
      }
      return;
    case FileStatus::PassedOver:
      ++summary_.passedOver;
      switch (reason) {
        case FileReason::DiskFull:
        case FileReason::SizeLimit:
        case FileReason::WriteFailed:
        case FileReason::TooManyOpen:
          Fail(ExtractFailure::WriteFailed, result.storedName);
          return;
        case FileReason::CreateRefused:
        case FileReason::CreateDenied:
          Fail(ExtractFailure::OutputRefused, result.storedName);
          return;
        default:
          Fail(ExtractFailure::NamePassedOver, result.storedName);
          return;
      }
  }
}

void Extraction::ExtractFile(int index) {
  const StoredFileEntry& file = work_->header.files[index];
  FileEvents events;
  // Nothing is written: on the road of one stream its data is only read through.
  auto passOver = [&] {
    if (jobs_ != nullptr) {
      PassOverByJob(index, events);
      return;
    }
    bool writeFailed = false;
    events.streamFailed = !PassData(file, nullptr, writeFailed);
    Finish(index, events);
  };
  const std::vector<bool>* refused = options_.refusedFiles;
  if (refused != nullptr && static_cast<std::size_t>(index) < refused->size() && (*refused)[static_cast<std::size_t>(index)]) {
    events.refused = true;
    passOver();
    return;
  }

  // A short name on the road of long names avoids the short names the rename list records for
  // the earlier files, which are chosen once each is in place: those files are finished first.
  const bool needsListNames = options_.names == NameRoad::LongNames && options_.writeRenameList;
  if (jobs_ != nullptr && needsListNames && StoredNameBar(plainNames_[static_cast<std::size_t>(index)]) != FileReason::None) {
    TakeAll();
    if (streamFailed_) {
      Finish(index, NeverReached());
      return;
    }
  }
  Naming naming;
  Settle(index, naming, FileReason::None, false);
  if (naming.target.kind == Target::Kind::Declined) {
    events.declined = true;
    passOver();
    return;
  }
  if (naming.target.kind != Target::Kind::Ready) {
    events.targetBar = naming.target.reason;
    passOver();
    return;
  }

  // A file the user is known to keep is only read through, not made first in case of a yes.
  if (jobs_ != nullptr && naming.target.askLater && user_.KnownAnswer() == ForeseenAnswer::No) {
    events.declined = true;
    PassOverByJob(index, events);
    pending_.back()->naming = naming;
    return;
  }
  if (jobs_ != nullptr) {
    WriteByJob(index, naming, events);
    return;
  }
  WriteFile(index, naming, events);
  Finish(index, events, &naming);
}

// A job reads only its own file's data; the one stream must pass a left-out file's data when a
// chosen file follows it, and a stream that fails there fails the run as it would in a chosen
// file.
void Extraction::LeaveOut(int index) {
  bool chosenLater = false;
  for (int i = index + 1; i < work_->header.fileCount && !chosenLater; ++i) chosenLater = Chosen(i);
  if (jobs_ == nullptr && !streamFailed_ && chosenLater) {
    bool writeFailed = false;
    if (!PassData(work_->header.files[index], nullptr, writeFailed)) {
      Fail(streamStatus_ == StreamStatus::MissingBlock ? ExtractFailure::MissingBlock : ExtractFailure::DamagedStream,
           summary_.files[static_cast<std::size_t>(index)].storedName);
    }
  }
  FileEvents events;
  events.leftOut = true;
  Finish(index, events);
}

void Extraction::Written(int index, const std::string& name, const char* path, const FileOutcome& outcome) {
  const std::string& plain = plainNames_[static_cast<std::size_t>(index)];
  Record(index, outcome, name.c_str(), path);
  user_.ReportWrittenFile(path);

  // The list records the pair and under which name the file lies now.
  if (options_.names == NameRoad::ShortNames) {
    list_.push_back({name, plain, NAME_SHORT});
  } else if (outcome.status != FileStatus::Written) {
    list_.push_back({name, plain, name == plain ? NAME_SAME : NAME_SHORT});
  } else if (options_.writeRenameList) {
    const NameSet avoid = NamesToAvoid(index);
    const ShortNameChoice choice = ChooseShortName(files_, plain.c_str(), directory_, &avoid, CandidateProbe::LookOnly);
    list_.push_back({choice.name, plain, name == choice.name ? NAME_SAME : NAME_LONG});
  }
}

PendingFile& Extraction::AddPending(int index, FileWork work) {
  auto pending = std::make_unique<PendingFile>();
  pending->index = index;
  pending->job = StoredFileJobFor(work_->header, index, offsets_[static_cast<std::size_t>(index)], work);
  pending->job.files = &files_;
  pending_.push_back(std::move(pending));
  return *pending_.back();
}

void Extraction::OpenOutput(PendingFile& pending) {
  pending.output = files_.CreateTemporary(directory_);
  pending.job.output = pending.output.get();
  pending.job.work = pending.output != nullptr ? FileWork::Write : FileWork::ReadThrough;
  pending.events.createError = pending.output != nullptr ? FileError::None : ErrorOrOther(files_.LastError());
}

void Extraction::Launch(PendingFile& pending) {
  StoredFileJob* job = &pending.job;
  job->stream = StreamStatus::Ok;
  job->complete = true;
  job->written = true;
  job->writeError = FileError::None;
  jobs_->Start([this, job] { RunStoredFileJob(context_.cipher, jobs_->Blocks(), layout_, *job); });
}

void Extraction::PassOverByJob(int index, const FileEvents& events) {
  PendingFile& pending = AddPending(index, FileWork::ReadThrough);
  pending.events = events;
  Launch(pending);
}

void Extraction::WriteByJob(int index, const Naming& naming, const FileEvents& events) {
  PendingFile& pending = AddPending(index, FileWork::Write);
  pending.naming = naming;
  pending.events = events;
  pending.toWrite = true;
  OpenOutput(pending);
  Launch(pending);
}

// Files made at once share the disk, its entries and the process's descriptors: one that found
// no room is made again alone, with the directory as it would be had the files come one after
// the other (the earlier ones in place, nothing of the later ones yet). The later files' jobs
// end, their data is thrown away, and they start again afterwards.
void Extraction::StopLater() {
  for (std::size_t i = 0; i < pending_.size(); ++i) jobs_->WaitOldest();
  for (const std::unique_ptr<PendingFile>& later : pending_) later->output.reset();
}

void Extraction::StartLater() {
  for (const std::unique_ptr<PendingFile>& later : pending_) {
    if (later->toWrite) OpenOutput(*later);
    Launch(*later);
  }
}

void Extraction::WriteAgainAlone(PendingFile& pending) {
  StopLater();
  pending.output.reset();
  OpenOutput(pending);
  if (pending.output != nullptr) {
    pending.job.written = true;
    pending.job.complete = true;
    pending.job.writeError = FileError::None;
    RunStoredFileJob(context_.cipher, jobs_->Blocks(), layout_, pending.job);
  }
  StartLater();
}

// The same questions, checks and reports in the same order as on the road of one stream: the
// question about an existing file, the stream, then the writes, then whether the data was
// whole. Once the stream has failed, the files after the one it failed in are dropped as if
// never reached.
void Extraction::TakeOldest() {
  jobs_->WaitOldest();
  const std::unique_ptr<PendingFile> pending = std::move(pending_.front());
  pending_.pop_front();
  StoredFileJob& job = pending->job;
  FileEvents& events = pending->events;
  auto finish = [&] {
    pending->output.reset();
    Finish(pending->index, events, &pending->naming);
  };
  if (streamFailed_) {
    events.streamFailedBefore = true;
    finish();
    return;
  }
  if (pending->naming.target.askLater && !user_.ConfirmOverwrite(pending->naming.path.c_str())) {
    events.declined = true;
  }
  if (job.stream != StreamStatus::Ok) {
    streamStatus_ = job.stream;
    streamFailed_ = true;
    events.streamFailed = true;
    finish();
    return;
  }
  if (events.declined) {
    finish();
    return;
  }
  const bool noRoomToMake = job.work != FileWork::Write && IsLackOfRoom(events.createError);
  const bool noRoomToWrite = job.work == FileWork::Write && !job.written && IsLackOfRoom(job.writeError);
  if (pending->toWrite && (noRoomToMake || noRoomToWrite)) {
    WriteAgainAlone(*pending);
  }
  if (job.work != FileWork::Write) {
    finish();
    return;
  }
  events.writeFailed = !job.written;
  events.writeError = job.writeError;
  events.complete = job.complete;
  if (events.writeFailed || !events.complete) {
    finish();
    return;
  }
  FileError refusal = FileError::None;
  events.commit = Place(pending->index, *pending->output, pending->naming, events.commitReason, &refusal);
  if (events.commit == FileStatus::PassedOver && IsLackOfRoom(refusal)) {
    // Naming it needed room that the files made at once took: named again alone.
    StopLater();
    events.commit = Place(pending->index, *pending->output, pending->naming, events.commitReason);
    StartLater();
  }
  finish();
}

// The list goes in place whole, like any output, and an existing file of its name is asked about.
void Extraction::WriteRenameList() {
  char path[PATH_BUFFER_SIZE];
  if (!JoinPath(path, directory_, RENAME_LIST_NAME)) {
    summary_.listReason = FileReason::PathTooLong;
    return;
  }
  summary_.listPath = path;
  Target target = Prepare(path, true);
  if (target.kind == Target::Kind::Declined) {
    summary_.listDeclined = true;
    return;
  }
  if (target.kind != Target::Kind::Ready) {
    summary_.listReason = target.reason;
    return;
  }
  std::unique_ptr<File> output = files_.CreateTemporary(directory_);
  if (output == nullptr) {
    summary_.listReason = ReasonOfCreateError(files_.LastError());
    return;
  }
  FileWriter writer(*output);
  std::uint8_t count[2] = {static_cast<std::uint8_t>(list_.size() & 0xFF), static_cast<std::uint8_t>(list_.size() >> 8)};
  writer.Write(count, 2);
  for (const ListEntry& entry : list_) {
    for (const std::string* text : {&entry.shortName, &entry.longName}) {
      const auto length = static_cast<std::uint8_t>(text->size() & 0xFF);
      writer.Write(&length, 1);
      writer.Write(reinterpret_cast<const std::uint8_t*>(text->data()), length);
    }
    writer.Write(&entry.state, 1);
  }
  if (!writer.Close()) {
    summary_.listReason = ReasonOfWriteError(files_.LastError());
    return;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (files_.Commit(*output, path, target.replace ? FileSystem::Replace::Yes : FileSystem::Replace::No)) {
      summary_.listWritten = true;
      return;
    }
    const FileError error = files_.LastError();
    if (error != FileError::Exists || target.replace) {
      summary_.listReason = ReasonOfCreateError(error);
      return;
    }
    // A file of its name came meanwhile: asked about like one that was there before.
    target = Prepare(path, true);
    if (target.kind == Target::Kind::Declined) {
      summary_.listDeclined = true;
      return;
    }
    if (target.kind != Target::Kind::Ready) {
      summary_.listReason = target.reason;
      return;
    }
  }
  summary_.listReason = FileReason::NotRegularFile;
}

void Extraction::Run() {
  if (context_.blockHandle == 0) {
    Fail(ExtractFailure::NoBlock, "");
    return;
  }
  ContainerHeader& header = work_->header;
  if (ReadContainerHeader(context_, context_.nameKey, header) != HeaderStatus::Ok) {
    Fail(ExtractFailure::DamagedHeader, "");
    return;
  }
  context_.keyLength = header.keyLength;
  context_.fileCount = header.fileCount;
  summary_.files.resize(static_cast<std::size_t>(header.fileCount));
  // All names are settled before any file is written.
  SettleNames();

  const std::uint64_t dataLength = DataLength(header);
  if (options_.fileJobsMaker != nullptr && DataSpreadsOverFiles(header)) {
    jobs_ = options_.fileJobsMaker->Make(instance_);
    layout_ = LayoutOfStream(context_, header.data);
    offsets_ = StoredOffsets(header);
  } else {
    DataSourceMaker* maker = options_.dataSourceMaker;
    data_ = maker != nullptr ? maker->Make(context_, instance_, header.data, dataLength)
                             : MakePlainDataSource(context_, instance_, header.data);
    pieces_.resize(DATA_PIECE_SIZE);
  }
  for (int i = 0; i < header.fileCount; ++i) {
    if (!Chosen(i)) {
      LeaveOut(i);
      continue;
    }
    if (jobs_ != nullptr) {
      while (static_cast<int>(pending_.size()) >= jobs_->Capacity()) TakeOldest();
    }
    if (streamFailed_) {
      Finish(i, NeverReached());
      continue;
    }
    ExtractFile(i);
  }
  if (jobs_ != nullptr) {
    TakeAll();
    jobs_.reset();
  }
  data_.reset();  // the stream is given back before the list is written
  WipeBytes(pieces_.data(), pieces_.size());  // they held deciphered data
  if (options_.writeRenameList) {
    WriteRenameList();
  }
}

}  // namespace

int ConfirmOverwrite(FileSystem& files, ExtractionUser& user, const char* path) {
  switch (files.Inspect(path)) {
    case EntryKind::None:
      return 1;
    case EntryKind::File:
      return user.ConfirmOverwrite(path) ? 1 : 0;
    default:
      return 0;
  }
}

int ExtractAll(ContainerContext& context, BlockSource& instance, FileSystem& files, ExtractionUser& user,
               const char* directory, ExtractionSummary* summary, const ExtractionOptions& options) {
  ExtractionSummary local;
  ExtractionSummary& result = summary != nullptr ? *summary : local;
  result = ExtractionSummary{};
  Extraction extraction(context, instance, files, user, directory, result, options);
  extraction.Run();
  return result.AllWritten() ? 1 : 0;
}

}  // namespace kovessa
