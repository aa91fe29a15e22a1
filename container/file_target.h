// What lies at a file's name in the target directory, and giving a finished file its name.
#pragma once

#include "container/extraction_run.h"
#include "seams/file_system.h"

namespace kovessa {

// Settles what happens at `path`: nothing there, so the file may take the name; a file there,
// so the user is asked (when the run finishes files later, once it is the file's turn, unless
// `askNow`); anything else is passed over and never opened.
Target PrepareTarget(ExtractionRun& run, const char* path, bool askNow);

// Gives the finished `output` of file `index` its name. A name taken meanwhile is settled again
// from what lies there now (asked about, or another short name), and so is a stored name the
// file system refuses. Returns Written, Declined or PassedOver (with `reason`, and the file
// system's `refusal` where it refused).
FileStatus PlaceFile(ExtractionRun& run, int index, File& output, Naming& naming, FileReason& reason,
                     FileError* refusal = nullptr);

}  // namespace kovessa
