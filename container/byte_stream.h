// Byte streams as the core sees them: something to read bytes from, something to write to.
// Implementations buffer; the core reads and writes whole runs rather than single bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `count` bytes; returns how many were read. Fewer than `count` means the end of
  // the input (or a read error, which counts the same).
  virtual std::size_t Read(std::uint8_t* destination, std::size_t count) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `count` bytes; returns 0 when they could not all be written.
  virtual int Write(const std::uint8_t* source, std::size_t count) = 0;
};

}  // namespace kovessa
