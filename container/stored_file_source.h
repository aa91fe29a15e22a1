// One stored file's bytes, straight from the deciphered data stream, as a byte source: a
// decoder reads the file's own bytes from it, and Finish reads through whatever the decoder
// left (the rest of the file and its fill), so the stream stands at the next file's start.
//
// It holds one buffer of at most a fixed size, whatever the file's size: a small file's own
// stored size, so that many small files cost little each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/byte_stream.h"
#include "container/data_source.h"

namespace kovessa {

constexpr std::size_t STORED_FILE_BUFFER_SIZE = 64 * 1024;  // a multiple of 8

class StoredFileSource : public ByteSource {
 public:
  // `size` bytes of the file, then `fill` bytes up to whole cipher blocks.
  StoredFileSource(DataSource& data, std::uint64_t size, std::uint32_t fill);
  ~StoredFileSource() override;
  StoredFileSource(const StoredFileSource&) = delete;
  StoredFileSource& operator=(const StoredFileSource&) = delete;

  // Up to `count` of the file's bytes; fewer only at the file's end or where the stream failed.
  std::size_t Read(std::uint8_t* destination, std::size_t count) override;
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

}  // namespace kovessa
