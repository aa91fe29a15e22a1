// The Windows build of the tool is made without a thread library: files are read one after the
// other.
#include "cli/file_jobs.h"

namespace kovessa::cli {

std::unique_ptr<FileJobsMaker> MakeThreadFileJobsMaker(int) { return nullptr; }

}  // namespace kovessa::cli
