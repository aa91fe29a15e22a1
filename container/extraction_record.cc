/*
 * Turns the events of each file into its summary entry, the run's counters and the run's failure.
 * FinishFile gets the outcome from DecideOutcome and sends a named file that is on disk through
 * Written, which records it, reports it and may add a rename list entry; other files go straight
 * to Record. Record passes failures to Fail, which keeps the first. NoteStream has to run before a
 * file damaged by the stream is finished, since FailStream reads the status it stores.
 */
#include "container/extraction_record.h"

#include "container/extraction_names.h"
#include "longnames/rename_list.h"
#include "longnames/short_names.h"

namespace kovessa {

namespace {

bool IsOnDisk(FileStatus status) {
  return status == FileStatus::Written || status == FileStatus::KeptShortName || status == FileStatus::FallbackName;
}

// Raises a counter on nearly every path, so a second call for the same file would count it twice.
// Without `name` the entry's name and path stay as they were; with it, `path` must be given too.
void Record(ExtractionRun& run, int index, const FileOutcome& outcome, const char* name = nullptr,
            const char* path = nullptr) {
  const FileStatus status = outcome.status;
  const FileReason reason = outcome.reason;
  ExtractionSummary& summary = run.summary;
  ExtractedFile& result = summary.files[static_cast<std::size_t>(index)];
  result.status = status;
  result.reason = reason;
  if (name != nullptr) {
    result.name = name;
    result.path = path;
  }
  switch (status) {
    case FileStatus::Written:
      ++summary.written;
      return;
    case FileStatus::KeptShortName:
    case FileStatus::FallbackName:
      ++summary.written;
      // The file counts as written, yet the changed name still becomes the run's failure if none
      // came earlier.
      Fail(run, ExtractFailure::NameChanged, result.storedName);
      return;
    case FileStatus::Declined:
      ++summary.declined;
      return;
    case FileStatus::NotChosen:
      return;
    case FileStatus::Damaged:
      // Damaged files share the passedOver counter; the status in the entry tells them apart.
      ++summary.passedOver;
      if (reason == FileReason::StreamEnded) {
        FailStream(run, index);
      } else {
        Fail(run, ExtractFailure::DamagedFile, result.storedName);
      }
      return;
    case FileStatus::PassedOver:
      ++summary.passedOver;
      switch (reason) {
        case FileReason::DiskFull:
        case FileReason::SizeLimit:
        case FileReason::WriteFailed:
        case FileReason::TooManyOpen:
          Fail(run, ExtractFailure::WriteFailed, result.storedName);
          return;
        case FileReason::CreateRefused:
        case FileReason::CreateDenied:
          Fail(run, ExtractFailure::OutputRefused, result.storedName);
          return;
        default:
          // Files behind a failed stream come here with StreamEnded. If the file the stream failed
          // in was finished before them, its failure stands and this call changes nothing.
          Fail(run, ExtractFailure::NamePassedOver, result.storedName);
          return;
      }
  }
}

// The record, the report and the rename list's entry of a file written under `name`.
void Written(ExtractionRun& run, int index, const std::string& name, const char* path, const FileOutcome& outcome) {
  const std::string& plain = run.plainNames[static_cast<std::size_t>(index)];
  Record(run, index, outcome, name.c_str(), path);
  run.user.ReportWrittenFile(path);

  // The list records the pair and under which name the file lies now.
  if (run.options.names == NameRoad::ShortNames) {
    // On this road the state is NAME_SHORT even when `name` equals `plain`.
    run.list.push_back({name, plain, NAME_SHORT});
  } else if (outcome.status != FileStatus::Written) {
    run.list.push_back({name, plain, name == plain ? NAME_SAME : NAME_SHORT});
  } else if (run.options.writeRenameList) {
    // The file lies under its stored name, so this short name is worked out for the list alone. It
    // is not added to run.given; later calls of NamesToAvoid find it through run.list.
    const NameSet avoid = NamesToAvoid(run, index);
    const ShortNameChoice choice =
        ChooseShortName(run.files, plain.c_str(), run.directory, &avoid, CandidateProbe::LookOnly);
    run.list.push_back({choice.name, plain, name == choice.name ? NAME_SAME : NAME_LONG});
  }
}

}  // namespace

// The first call wins whatever its kind: if file 2 sets NameChanged and file 5 then fills the
// disk, the run's failure remains NameChanged with file 2's stored name.
void Fail(ExtractionRun& run, ExtractFailure failure, const std::string& storedName) {
  if (run.summary.failure == ExtractFailure::None) {
    run.summary.failure = failure;
    run.summary.failedName = storedName;
  }
}

bool NoteStream(ExtractionRun& run, StreamStatus status) {
  // An Ok status leaves an earlier failure noted in the run untouched.
  if (status == StreamStatus::Ok) return true;
  run.streamStatus = status;
  run.streamFailed = true;
  return false;
}

void FailStream(ExtractionRun& run, int index) {
  Fail(run, run.streamStatus == StreamStatus::MissingBlock ? ExtractFailure::MissingBlock : ExtractFailure::DamagedStream,
       run.summary.files[static_cast<std::size_t>(index)].storedName);
}

void FinishFile(ExtractionRun& run, int index, const FileEvents& events, const Naming* naming) {
  FileEvents facts = events;
  if (naming != nullptr) {
    facts.name = naming->given;
    facts.nameReason = naming->nameReason;
  }
  const FileOutcome outcome = DecideOutcome(facts);
  // Without a `naming`, even a Written outcome is only recorded: there is no path to report and no
  // name to list.
  if (naming != nullptr && IsOnDisk(outcome.status)) {
    Written(run, index, naming->name, naming->path.c_str(), outcome);
    return;
  }
  Record(run, index, outcome);
}

FileEvents NeverReached() {
  FileEvents events;
  // DecideOutcome tests this flag right after leftOut, so the other defaults, such as `complete`,
  // have no say and the file ends as PassedOver with StreamEnded.
  events.streamFailedBefore = true;
  return events;
}

}  // namespace kovessa
