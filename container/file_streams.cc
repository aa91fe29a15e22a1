/*
 * Puts one buffer between a caller and a File, so that many small requests become few calls on the
 * file. The reader hands out the bytes from start_ to end_ and asks the file again only when they
 * are used up. The writer gathers bytes until the next run no longer fits; failed_, once set,
 * blocks further writes and flushes.
 */
#include "container/file_streams.h"

#include <cstring>

#include "container/wipe_bytes.h"

namespace kovessa {

FileReader::FileReader(File& file, std::size_t bufferSize) : file_(file), buffer_(bufferSize > 0 ? bufferSize : 1) {}

FileReader::~FileReader() { WipeBytes(buffer_.data(), buffer_.size()); }

std::size_t FileReader::Read(std::uint8_t* destination, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (start_ < end_) {
      std::size_t run = end_ - start_;
      if (run > count - done) {
        run = count - done;
      }
      std::memcpy(destination + done, buffer_.data() + start_, run);
      start_ += run;
      done += run;
      continue;
    }
    if (ended_) {
      break;
    }
    // Large requests go straight to the destination; small ones refill the buffer.
    if (count - done >= buffer_.size()) {
      // With a buffer of 8 holding 3 bytes, a request for 20 copies those 3 and asks for the other
      // 17 here.
      std::size_t got = file_.Read(destination + done, count - done);
      if (got == 0) {
        ended_ = true;
      }
      done += got;
    } else {
      start_ = 0;
      end_ = file_.Read(buffer_.data(), buffer_.size());
      if (end_ == 0) {
        ended_ = true;
      }
    }
  }
  return done;
}

FileWriter::FileWriter(File& file, std::size_t bufferSize) : file_(file), buffer_(bufferSize > 0 ? bufferSize : 1) {}

FileWriter::~FileWriter() {
  if (!closed_) {
    Flush();
  }
  WipeBytes(buffer_.data(), buffer_.size());
}

int FileWriter::WriteToFile(const std::uint8_t* source, std::size_t count) {
  if (file_.Write(source, count) != count) {
    failed_ = true;
  }
  return failed_ ? 0 : 1;
}

int FileWriter::Write(const std::uint8_t* source, std::size_t count) {
  if (failed_ || closed_) {
    return 0;
  }
  if (used_ + count <= buffer_.size()) {
    std::memcpy(buffer_.data() + used_, source, count);
    used_ += count;
    return 1;
  }
  // The gathered bytes must reach the file before this run, or the order breaks. With a buffer of
  // 8 and 6 used, 5 more bytes flush the 6 and are then kept; 9 would go straight on.
  if (!Flush()) {
    return 0;
  }
  if (count >= buffer_.size()) {
    return WriteToFile(source, count);
  }
  std::memcpy(buffer_.data(), source, count);
  used_ = count;
  return 1;
}

int FileWriter::Flush() {
  if (failed_) {
    return 0;
  }
  if (used_ == 0) {
    return 1;
  }
  std::size_t pending = used_;
  used_ = 0;
  return WriteToFile(buffer_.data(), pending);
}

int FileWriter::Close() {
  if (closed_) {
    return failed_ ? 0 : 1;
  }
  int flushed = Flush();
  // Set even after a failed flush, so a repeated call only reports the result.
  closed_ = true;
  int fileClosed = file_.Close();
  if (!fileClosed) {
    failed_ = true;
  }
  return flushed && fileClosed;
}

}  // namespace kovessa
