// One stored file's bytes, straight from the deciphered data stream, as a byte source: a
// decoder reads the file's own bytes from it, and Finish reads through whatever the decoder
// left (the rest of the file and its fill), so the stream stands at the next file's start.
//
// It holds one buffer of at most a fixed size, whatever the file's size: a small file's own
// stored size, so that many small files cost little each. Every stored file is read through
// it, on every road of the extraction and the check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/byte_stream.h"
#include "container/data_source.h"
#include "container/lzss_decoder.h"

namespace kovessa {

constexpr std::size_t STORED_FILE_BUFFER_SIZE = 64 * 1024;  // a multiple of 8

class StoredFileSource : public ByteSource {
 public:
  // `size` bytes of the file, then `fill` bytes up to whole cipher blocks, taken from the
  // stream in runs of at most `runSize` bytes (a multiple of 8).
  StoredFileSource(DataSource& data, std::uint64_t size, std::uint32_t fill,
                   std::size_t runSize = STORED_FILE_BUFFER_SIZE);
  ~StoredFileSource() override;
  StoredFileSource(const StoredFileSource&) = delete;
  StoredFileSource& operator=(const StoredFileSource&) = delete;

  // Up to `count` of the file's bytes; fewer only at the file's end or where the stream failed.
  std::size_t Read(std::uint8_t* destination, std::size_t count) override;
  // The next run of the file's bytes where it lies in the buffer, valid until the next call:
  // its length, 0 at the file's end or where the stream failed.
  std::size_t NextRun(const std::uint8_t*& run);
  // Reads the file's stored bytes that were not read yet. Returns Ok when all of them came, or
  // the stream's failure (the same one Read met, if it met one).
  StreamStatus Finish();

 private:
  int Refill();

  DataSource& data_;
  std::uint64_t storedLeft_;  // stored bytes (file and fill) not yet taken from the stream
  std::uint64_t fileLeft_;    // file bytes not yet taken from the stream
  StreamStatus status_ = StreamStatus::Ok;
  std::vector<std::uint8_t> buffer_;
  std::size_t next_ = 0;  // next unread byte of the buffer
  std::size_t end_ = 0;   // end of the file's bytes in the buffer
};

// Gives the file's bytes to `output`, decoded first when `compressed` (in `window`), until the
// file's end or the output's first refusal. Without an output a compressed file is decoded all
// the same and its bytes dropped, and a plain one is left for Finish to read through. Returns 0
// when the output refused a write or, compressed, the data ended before the end item; 1
// otherwise (whether the stream failed is Finish's to tell).
int PassStoredFile(StoredFileSource& input, bool compressed, ByteSink* output, LzssWindow& window);

}  // namespace kovessa
