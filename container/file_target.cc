/*
 * Decides whether a file may take a name, and commits the finished file under it. PrepareTarget
 * turns what lies at a path into a Target; PlaceFile tries the commit and, when the name is
 * refused, may settle naming again and retry with the new path or replace choice.
 */
#include "container/file_target.h"

#include "container/extraction_names.h"

namespace kovessa {

Target PrepareTarget(ExtractionRun& run, const char* path, bool askNow) {
  Target target;
  switch (run.files.Inspect(path)) {
    case EntryKind::File:
      target.kind = Target::Kind::Ready;
      target.replace = true;
      if (run.finishesLater && !askNow) {
        // The kind stays Ready, so the question is still open although the target counts as
        // usable.
        target.askLater = true;
      } else if (!run.user.ConfirmOverwrite(path)) {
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

FileStatus PlaceFile(ExtractionRun& run, int index, File& output, Naming& naming, FileReason& reason,
                     FileError* refusal) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Read afresh on each attempt: a name that was free gives No; if a file appears there and the
    // user agrees to overwrite it, the next attempt commits with Yes.
    const FileSystem::Replace replace = naming.target.replace ? FileSystem::Replace::Yes : FileSystem::Replace::No;
    if (run.files.Commit(output, naming.path.c_str(), replace)) {
      return FileStatus::Written;
    }
    const FileError error = run.files.LastError();
    if (error == FileError::Exists && !naming.target.replace) {
      // Something came to the name meanwhile: it is this run's no more.
      if (naming.storedName) {
        naming.target = PrepareTarget(run, naming.path.c_str(), true);
      } else {
        // An earlier nameReason is passed on; NameTaken is used only where there was none.
        SettleName(run, index, naming, naming.nameReason == FileReason::None ? FileReason::NameTaken : naming.nameReason,
                   true);
      }
    } else if ((error == FileError::NameTooLong || error == FileError::BadName) && naming.storedName) {
      SettleName(run, index, naming,
                 error == FileError::NameTooLong ? FileReason::NameTooLong : FileReason::NameNotWritable, true);
    } else {
      reason = ReasonOfCreateError(error);
      if (refusal != nullptr) *refusal = error;
      return FileStatus::PassedOver;
    }
    // Tested apart from the other kinds because PrepareTarget sets no reason when the user
    // declines.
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

}  // namespace kovessa
