// Buffered byte streams over the file seam. Each stream allocates one buffer of fixed size when
// it is made, whatever the file's size, and moves whole runs between the buffer and the file.
// The File must outlive the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/byte_stream.h"
#include "seams/file_system.h"

namespace kovessa {

constexpr std::size_t FILE_STREAM_BUFFER_SIZE = 64 * 1024;

class FileReader : public ByteSource {
 public:
  explicit FileReader(File& file, std::size_t bufferSize = FILE_STREAM_BUFFER_SIZE);
  // Wipes the buffer: it may hold deciphered data.
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Reads up to `count` bytes; fewer only at the file's end (or on a read error).
  std::size_t Read(std::uint8_t* destination, std::size_t count) override;

 private:
  File& file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;  // next unread byte of the buffer
  std::size_t end_ = 0;    // end of the valid bytes of the buffer
  bool ended_ = false;     // the file returned no more bytes
};

class FileWriter : public ByteSink {
 public:
  explicit FileWriter(File& file, std::size_t bufferSize = FILE_STREAM_BUFFER_SIZE);
  // Hands buffered bytes to the file (result ignored) unless Close ran, and wipes the buffer.
  ~FileWriter() override;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Takes all `count` bytes. Returns 0 once any write to the file came up short (this one or an
  // earlier one): the stream then stays failed and takes nothing more.
  int Write(const std::uint8_t* source, std::size_t count) override;
  // Hands the buffered bytes to the file. Returns 1, or 0 when the stream has failed.
  int Flush();
  // Flushes and closes the file. Returns 1 when every byte was written and the close succeeded.
  int Close();

 private:
  int WriteToFile(const std::uint8_t* source, std::size_t count);

  File& file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace kovessa
