// The error of the Win32 file seam's last failed call. Kept per thread where the program runs
// threads, so that a thread reads the error of its own call; once for the process in the rename
// program, which has one thread and no C runtime to keep per-thread data. Each program links
// one of the two.
#pragma once

#include "seams/file_system.h"

namespace kovessa {

FileError& Win32LastError();

}  // namespace kovessa
