// Writers of decoded data that hand the bytes to the output file on a thread of their own, so
// the extraction decodes the next run while the last one is written. The bytes and the error
// of a failed write are those of a write on the extraction's thread.
//
// Memory is a fixed ring of buffers, whatever the file's size.
#pragma once

#include <memory>

#include "container/output_writer.h"
#include "seams/file_system.h"

namespace kovessa::engine {

// A maker of such writers over files of `files`, or null when `threads` is 1: the extraction
// then writes on its own thread.
std::unique_ptr<OutputWriterMaker> MakeBackgroundOutputWriterMaker(FileSystem& files, int threads);

}  // namespace kovessa::engine
