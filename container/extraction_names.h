// The names of an extraction's files: each stored name reduced to a plain file name (or a
// made-up one), and the name each file is given in the target directory.
#pragma once

#include <string>

#include "container/extraction_run.h"
#include "longnames/name_set.h"

namespace kovessa {

// Reduces every stored name of the run's header and gives a made-up name to those that cannot
// be written as they stand, unlike any other name of the container. The summary gets one entry
// per file, with its stored name.
void SettleStoredNames(ExtractionRun& run);

// The names a short name of file `index` must not take: every other file's name, every name
// given so far, in any case, and the short names the rename list records.
NameSet NamesToAvoid(const ExtractionRun& run, int index);

// Why the stored name `plain` cannot be used on the road of long names, None when it can; when
// it can, `run.target` is its path.
FileReason StoredNameBar(ExtractionRun& run, const std::string& plain);

// Settles file `index`'s name: the stored name first on the road of long names, unless
// `shortBecause` says why it cannot be; else a short name. `askNow` as for PrepareTarget.
void SettleName(ExtractionRun& run, int index, Naming& naming, FileReason shortBecause, bool askNow);

}  // namespace kovessa
