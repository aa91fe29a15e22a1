// The rename list "InFile.dat" of an extraction, written into the target directory once every
// file is handled: whole or not at all, asking before an existing file of its name is replaced.
#pragma once

#include "container/extraction_run.h"

namespace kovessa {

// Writes the run's list entries; the summary's list fields tell what became of it.
void WriteRenameList(ExtractionRun& run);

}  // namespace kovessa
