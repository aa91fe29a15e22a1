/*
 * Maps file system errors to reasons and folds a file's events into one status and reason.
 * DecideOutcome tests the events in a fixed order and the first that applies wins, calling the two
 * mappings for create and write errors. No state is kept between calls.
 */
#include "container/file_outcome.h"

namespace kovessa {

FileReason ReasonOfWriteError(FileError error) {
  switch (error) {
    case FileError::NoSpace:
      return FileReason::DiskFull;
    case FileError::TooLarge:
      return FileReason::SizeLimit;
    default:
      // FileError::None lands here too, so a failed write that gave no cause still gets a reason.
      return FileReason::WriteFailed;
  }
}

FileReason ReasonOfCreateError(FileError error) {
  switch (error) {
    case FileError::NotRegular:
    case FileError::Exists:
      return FileReason::NotRegularFile;
    case FileError::Protected:
      return FileReason::IsTheInput;
    case FileError::NameTooLong:
      return FileReason::NameTooLong;
    case FileError::BadName:
      return FileReason::NameNotWritable;
    case FileError::Denied:
      return FileReason::CreateDenied;
    case FileError::NoSpace:
    case FileError::TooLarge:
      // Running out of room reads the same whether it struck at creation or during a write.
      return ReasonOfWriteError(error);
    case FileError::TooManyOpen:
      return FileReason::TooManyOpen;
    default:
      return FileReason::CreateRefused;
  }
}

// The order of the tests is the rule: a file with both streamFailed and a NoSpace write error ends
// as Damaged with StreamEnded, not as PassedOver with DiskFull.
FileOutcome DecideOutcome(const FileEvents& events) {
  if (events.leftOut) return {FileStatus::NotChosen, FileReason::None};
  if (events.streamFailedBefore) return {FileStatus::PassedOver, FileReason::StreamEnded};
  if (events.streamFailed) return {FileStatus::Damaged, FileReason::StreamEnded};
  if (events.refused) return {FileStatus::Damaged, FileReason::NotAuthentic};
  if (events.declined) return {FileStatus::Declined, FileReason::None};
  if (events.targetBar != FileReason::None) return {FileStatus::PassedOver, events.targetBar};
  if (events.createError != FileError::None) return {FileStatus::PassedOver, ReasonOfCreateError(events.createError)};
  // Tests the flag, not writeError, which may be None.
  if (events.writeFailed) return {FileStatus::PassedOver, ReasonOfWriteError(events.writeError)};
  if (!events.complete) return {FileStatus::Damaged, FileReason::DamagedData};
  if (events.commit != FileStatus::Written) return {events.commit, events.commitReason};
  switch (events.name) {
    case NameGiven::Intended:
      return {FileStatus::Written, FileReason::None};
    case NameGiven::KeptShort:
      return {FileStatus::KeptShortName, events.nameReason};
    case NameGiven::Fallback:
      return {FileStatus::FallbackName, events.nameReason};
  }
  return {FileStatus::Written, FileReason::None};
}

}  // namespace kovessa
