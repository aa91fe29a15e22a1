// The road of jobs: each file's data is read, and written when it is to be, by a job of its
// own; the files are finished in stored order, with the same questions, checks and reports in
// the same order as on the road of one stream.
#include <memory>

#include "container/extraction_record.h"
#include "container/file_job_queue.h"
#include "container/file_road.h"
#include "container/file_target.h"

namespace kovessa {

namespace {

// A file handed to a job, kept until its result is taken.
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

class JobRoad : public FileRoad {
 public:
  JobRoad(ExtractionRun& run, FileJobsMaker& maker)
      : run_(run), jobs_(maker.Make(run.instance)), queue_(*jobs_, run.context, *run.header) {
    run.finishesLater = true;
  }

  void MakeRoom() override {
    while (queue_.Full()) TakeOldest();
  }

  void FinishAll() override {
    while (!queue_.Empty()) TakeOldest();
  }

  void Write(int index, Naming naming, FileEvents events) override {
    std::unique_ptr<PendingFile> pending = MakePending(index, FileWork::Write, events);
    pending->naming = std::move(naming);
    pending->toWrite = true;
    OpenOutput(*pending);
    queue_.Push(std::move(pending));
  }

  void PassOver(int index, FileEvents events, const Naming* naming) override {
    std::unique_ptr<PendingFile> pending = MakePending(index, FileWork::ReadThrough, events);
    if (naming != nullptr) pending->naming = *naming;
    queue_.Push(std::move(pending));
  }

  // A job reads only its own file's data: nothing to pass.
  void LeaveOut(int index, bool) override {
    FileEvents events;
    events.leftOut = true;
    FinishFile(run_, index, events);
  }

 private:
  std::unique_ptr<PendingFile> MakePending(int index, FileWork work, const FileEvents& events) const {
    auto pending = std::make_unique<PendingFile>();
    pending->index = index;
    pending->job = queue_.JobFor(index, work);
    pending->job.files = &run_.files;
    pending->events = events;
    return pending;
  }

  // Gives a file to be written its temporary file; where none can be made, the file is passed
  // over instead, for the reason why.
  void OpenOutput(PendingFile& pending) {
    pending.output = run_.files.CreateTemporary(run_.directory);
    pending.job.output = pending.output.get();
    pending.job.work = pending.output != nullptr ? FileWork::Write : FileWork::ReadThrough;
    pending.events.createError = pending.output != nullptr ? FileError::None : ErrorOrOther(run_.files.LastError());
  }

  // Files made at once share the disk, its entries and the process's descriptors: one that
  // found no room is made again alone, with the directory as it would be had the files come one
  // after the other (the earlier ones in place, nothing of the later ones yet). The later files'
  // jobs end, their data is thrown away, and they start again afterwards.
  void StopLater() {
    queue_.StopAll();
    queue_.ForEach([](PendingFile& later) { later.output.reset(); });
  }

  void StartLater() {
    queue_.RestartAll([this](PendingFile& later) {
      if (later.toWrite) OpenOutput(later);
    });
  }

  void WriteAgainAlone(PendingFile& pending) {
    StopLater();
    pending.output.reset();
    OpenOutput(pending);
    if (pending.output != nullptr) queue_.RunHere(pending);
    StartLater();
  }

  void TakeOldest();

  ExtractionRun& run_;
  std::unique_ptr<FileJobs> jobs_;
  FileJobQueue<PendingFile> queue_;
};

// The question about an existing file, the stream, then the writes, then whether the data was
// whole. Once the stream has failed, the files after the one it failed in are dropped as if
// never reached.
void JobRoad::TakeOldest() {
  const std::unique_ptr<PendingFile> pending = queue_.TakeOldest();
  StoredFileJob& job = pending->job;
  FileEvents& events = pending->events;
  auto finish = [&] {
    pending->output.reset();
    FinishFile(run_, pending->index, events, &pending->naming);
  };
  if (run_.streamFailed) {
    events.streamFailedBefore = true;
    finish();
    return;
  }
  if (pending->naming.target.askLater && !run_.user.ConfirmOverwrite(pending->naming.path.c_str())) {
    events.declined = true;
  }
  if (!NoteStream(run_, job.stream)) {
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
  events.commit = PlaceFile(run_, pending->index, *pending->output, pending->naming, events.commitReason, &refusal);
  if (events.commit == FileStatus::PassedOver && IsLackOfRoom(refusal)) {
    // Naming it needed room that the files made at once took: named again alone.
    StopLater();
    events.commit = PlaceFile(run_, pending->index, *pending->output, pending->naming, events.commitReason);
    StartLater();
  }
  finish();
}

}  // namespace

std::unique_ptr<FileRoad> MakeJobRoad(ExtractionRun& run, FileJobsMaker& maker) {
  return std::make_unique<JobRoad>(run, maker);
}

}  // namespace kovessa
