// The parallel road of extraction: the data stream read in order by one thread, its 8-byte
// cipher blocks deciphered by worker threads (the cipher is used in ECB mode, so every block
// stands alone), and handed to the extraction in order. The bytes and the place of a failure
// are those of the plain road.
//
// Memory is a fixed ring of buffers, whatever the container's size and the thread count.
#pragma once

#include <memory>

#include "container/data_source.h"

namespace kovessa::engine {

constexpr int MAX_EXTRACT_THREADS = 8;

// The number of threads `-j` means when it is not given: the processor's cores, at most
// MAX_EXTRACT_THREADS.
int DefaultExtractThreads();

// A maker of sources that decipher on `threads` worker threads (clamped to 1 ..
// MAX_EXTRACT_THREADS), or null when `threads` is 1: the plain road then
// serves.
std::unique_ptr<DataSourceMaker> MakeParallelDataSourceMaker(int threads);

}  // namespace kovessa::engine
