// What became of one stored file, decided in one place from what happened to it on its way.
//
// Every road of the extraction (one stream read in order, jobs on other threads, decoding
// straight from the stream) gathers the same facts about a file and asks the same rule, so a
// file ends the same way on every road and with any number of threads.
#pragma once

#include "container/extract_all.h"
#include "seams/file_system.h"

namespace kovessa {

// Under which name a file that was put in place lies.
enum class NameGiven {
  Intended,  // the name it was to have (the short name on the short-name road)
  KeptShort, // its short name, since the stored one cannot be used (`nameReason`)
  Fallback,  // a made-up name, since no name of its own can be written (`nameReason`)
};

// What happened to one file, in the order it happens. Facts that did not come about keep their
// defaults: a file whose target was passed over has no create, write or commit result.
struct FileEvents {
  // Left out: the options chose other files.
  bool leftOut = false;
  // The stream failed in an earlier file: this one was never reached.
  bool streamFailedBefore = false;
  // Its own data could not be read whole from the stream (a block missing, the stream cut).
  bool streamFailed = false;
  // Refused before the extraction: it does not match the container's integrity record.
  bool refused = false;
  // A file lies at its name and the user keeps it (asked before or after the data was read).
  bool declined = false;
  // Why nothing may be made at its name (a link there, the input, a path too long); None when
  // the name is usable.
  FileReason targetBar = FileReason::None;
  // Its output (or scratch file) could not be made: why; None when it was made.
  FileError createError = FileError::None;
  // A write, flush or close of its data failed: why; None when every write went through.
  FileError writeError = FileError::None;
  bool writeFailed = false;
  // The compressed data reached its end item (always so for a file stored plain).
  bool complete = true;
  // Giving the whole output its name: Written, Declined (a name taken meanwhile, kept by the
  // user) or PassedOver with `commitReason`.
  FileStatus commit = FileStatus::Written;
  FileReason commitReason = FileReason::None;
  NameGiven name = NameGiven::Intended;
  FileReason nameReason = FileReason::None;
};

struct FileOutcome {
  FileStatus status = FileStatus::PassedOver;
  FileReason reason = FileReason::None;
};

// The status and reason the summary gives the file. The stream is judged first (a file whose
// data ran out is damaged whatever else befell it), then the refusal, the user's choice, the
// name, making the output, the writes, completeness and the commit; a file on disk under a name
// other than its own is reported as such, never as a failure to write.
FileOutcome DecideOutcome(const FileEvents& events);

// Why a write came up short.
FileReason ReasonOfWriteError(FileError error);
// Why a file could not be made, or given its name.
FileReason ReasonOfCreateError(FileError error);

}  // namespace kovessa
