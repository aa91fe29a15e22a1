// What became of each file of an extraction: the summary's record, the run's first failure, the
// report of a file written and its entry in the rename list.
#pragma once

#include <string>

#include "container/extraction_run.h"
#include "container/file_outcome.h"

namespace kovessa {

// Records the first failure of the run.
void Fail(ExtractionRun& run, ExtractFailure failure, const std::string& storedName);
// Notes a stream that failed with `status` (not Ok): the files after it are never reached.
// Returns whether `status` is Ok.
bool NoteStream(ExtractionRun& run, StreamStatus status);
// Records the failure of a stream that failed in the data of file `index`.
void FailStream(ExtractionRun& run, int index);

// The outcome of file `index` the rule decides from `events`: recorded in the summary, and, when
// the file is on disk under `naming`, reported to the user and given its rename list entry.
void FinishFile(ExtractionRun& run, int index, const FileEvents& events, const Naming* naming = nullptr);

// A file never reached: the stream failed in an earlier one.
FileEvents NeverReached();

}  // namespace kovessa
