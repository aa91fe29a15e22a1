// Where decoded data goes on its way into an output file. A front end may supply writers that
// hand the bytes to the file on another thread, so decoding and writing overlap; whatever they
// do, the file gets the same bytes, and a failed write is reported with the error it met.
#pragma once

#include <memory>

#include "container/byte_stream.h"
#include "seams/file_system.h"

namespace kovessa {

class OutputWriter : public ByteSink {
 public:
  // Returns 0 once any write to the file failed (perhaps an earlier one, met later).
  int Write(const std::uint8_t* source, std::size_t count) override = 0;
  // Hands every byte to the file and closes it. Returns 1 when every byte was written and the
  // close succeeded; otherwise 0, with the error of the failing write or close in `error`.
  virtual int Close(FileError& error) = 0;
};

class OutputWriterMaker {
 public:
  virtual ~OutputWriterMaker() = default;
  // A writer onto `file`, one at a time: the writer is closed before the next is made. Until
  // it is closed, the file and the file system it came from are left to it.
  virtual std::unique_ptr<OutputWriter> Make(File& file) = 0;
};

}  // namespace kovessa
