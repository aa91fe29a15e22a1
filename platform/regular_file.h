// A file opened for reading only when it is a regular file, without ever blocking on the open.
//
// A FIFO nobody writes to, a terminal or a device given where a container, a block file or a
// stub is expected would otherwise hang the open or the first read; here they are refused
// before anything is read. Reads go straight to the offset asked for (no stream buffer), so the
// caller's buffer is the only memory a read takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovessa {

enum class RegularFileStatus {
  Ok = 0,
  Missing,     // nothing at the path
  NotRegular,  // a folder, FIFO, device or socket
  Unreadable,  // there, but it cannot be opened for reading
};

// "no such file", "not a regular file", "cannot be read".
const char* RegularFileProblem(RegularFileStatus status);

class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;

  // Opens `path` (a link is followed); a file already open is closed first.
  RegularFileStatus Open(const std::string& path);
  bool IsOpen() const { return handle_ >= 0; }
  // The size when it was opened.
  std::uint64_t Size() const { return size_; }
  // The file's identity (device and inode where the host has them), to tell two names of one
  // file apart from two files.
  std::uint64_t Device() const { return device_; }
  std::uint64_t Inode() const { return inode_; }
  // Reads exactly `length` bytes at `offset`; false when they are not all there.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length);
  void Close();

 private:
  int handle_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

}  // namespace kovessa
