/*
 * Feeds one file's bytes from the shared data stream to a decoder or a writer, one buffered run at
 * a time. Two counters drive it: one for stored bytes still to be taken, fill included, and one
 * for the file's own bytes, which keeps the fill from the consumer. After the consumer stops,
 * Finish must be called to move the stream past the rest and to learn whether it failed.
 */
#include "container/stored_file_source.h"

#include <algorithm>

#include "container/wipe_bytes.h"

namespace kovessa {

namespace {

// Takes the decoded bytes and keeps none of them.
class DiscardingSink : public ByteSink {
 public:
  int Write(const std::uint8_t*, std::size_t) override { return 1; }
};

}  // namespace

StoredFileSource::StoredFileSource(DataSource& data, std::uint64_t size, std::uint32_t fill, std::size_t runSize)
    : data_(data),
      storedLeft_(std::uint64_t{size} + fill),
      fileLeft_(size),
      buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(storedLeft_, runSize))) {}

StoredFileSource::~StoredFileSource() {
  WipeBytes(buffer_.data(), buffer_.size());  // it held deciphered data
}

// Takes the next run of stored bytes (whole cipher blocks) into the buffer. Returns 0 at the
// end of the stored bytes or when the stream failed.
int StoredFileSource::Refill() {
  if (storedLeft_ == 0 || status_ != StreamStatus::Ok) return 0;
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(storedLeft_, buffer_.size()));
  status_ = data_.Read(buffer_.data(), length);
  if (status_ != StreamStatus::Ok) return 0;
  storedLeft_ -= length;
  // Cuts the fill off the run: with size 13 and fill 3, 16 bytes are read but `end_` becomes 13. A
  // run that is all fill gives an empty range and still returns 1.
  const std::size_t fileBytes = static_cast<std::size_t>(std::min<std::uint64_t>(fileLeft_, length));
  fileLeft_ -= fileBytes;
  next_ = 0;
  end_ = fileBytes;
  return 1;
}

std::size_t StoredFileSource::Read(std::uint8_t* destination, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // Checking `fileLeft_` first leaves runs of pure fill to Finish. A failed refill ends the loop
    // with the bytes copied so far.
    if (next_ == end_ && (fileLeft_ == 0 || !Refill())) break;
    const std::size_t run = std::min(count - done, end_ - next_);
    std::copy_n(buffer_.data() + next_, run, destination + done);
    next_ += run;
    done += run;
  }
  return done;
}

std::size_t StoredFileSource::NextRun(const std::uint8_t*& run) {
  if (next_ == end_ && (fileLeft_ == 0 || !Refill())) return 0;
  run = buffer_.data() + next_;
  const std::size_t length = end_ - next_;
  next_ = end_;
  return length;
}

StreamStatus StoredFileSource::Finish() {
  // Drops what is buffered, here and after each refill, so a later Read finds nothing left over.
  next_ = end_ = 0;
  while (Refill()) next_ = end_ = 0;
  return status_;
}

int PassStoredFile(StoredFileSource& input, bool compressed, ByteSink* output, LzssWindow& window) {
  if (compressed) {
    DiscardingSink nothing;
    return LzssDecode(input, output != nullptr ? *output : nothing, window.bytes);
  }
  if (output == nullptr) return 1;
  const std::uint8_t* run = nullptr;
  for (std::size_t length = input.NextRun(run); length > 0; length = input.NextRun(run)) {
    // A refusal leaves the remaining stored bytes untaken; Finish still has to read them.
    if (!output->Write(run, length)) return 0;
  }
  return 1;
}

}  // namespace kovessa
