// Byte streams over memory for tests and fuzz targets: a source over a byte range, and a sink
// that collects bytes and can refuse past a capacity.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "container/byte_stream.h"

namespace kovessa::test_io {

// Reads as a file does: fewer bytes than asked only at the end.
class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit MemorySource(const std::vector<std::uint8_t>& bytes)
      : MemorySource(bytes.data(), bytes.size()) {}

  std::size_t Read(std::uint8_t* destination, std::size_t count) override {
    const std::size_t n = std::min(count, size_ - position_);
    if (n != 0) std::memcpy(destination, data_ + position_, n);
    position_ += n;
    return n;
  }

  std::size_t position() const { return position_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Collects everything written. With a capacity, a write that would go past it is refused and
// nothing of it is kept.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::size_t capacity = SIZE_MAX) : capacity_(capacity) {}

  int Write(const std::uint8_t* source, std::size_t count) override {
    if (count > capacity_ - bytes.size()) {
      refused = true;
      return 0;
    }
    bytes.insert(bytes.end(), source, source + count);
    return 1;
  }

  std::vector<std::uint8_t> bytes;
  bool refused = false;

 private:
  std::size_t capacity_;
};

}  // namespace kovessa::test_io
