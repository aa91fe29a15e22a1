// Jobs of extraction and checking (see container/file_jobs.h) on a fixed set of threads, which
// start with the signals that end the tool blocked: those come to the thread that talks to the
// user, which holds them while it puts a finished file in place.
#pragma once

#include <memory>

#include "container/file_jobs.h"

namespace kovessa::engine {

// A maker of jobs on `threads` threads (clamped to 1 .. MAX_EXTRACT_THREADS), or null when
// `threads` is 1: the files are then read one after the other.
std::unique_ptr<FileJobsMaker> MakeThreadFileJobsMaker(int threads);

}  // namespace kovessa::engine
