// Reads and writes by offset on an open descriptor (POSIX), going on after a signal interrupts
// them, so that one descriptor serves every piece however the file's name changes meanwhile.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace kovessa {

// One read of up to `count` bytes at `offset`: the number read goes into `got` (0 at the end).
// False on an error.
inline bool ReadDescriptorAt(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t count, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    got = static_cast<std::size_t>(n);
    return true;
  }
}

// All `count` bytes at `offset`; false when a write fails or stops short (a full disk).
inline bool WriteDescriptorAt(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, data, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace kovessa
