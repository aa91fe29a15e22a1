// The files a packer reads and keeps its compressed streams in, and how this host opens them.
//
// Each input is opened once, before packing begins, and every read names its offset, so
// whatever happens to the input's name meanwhile (renamed, replaced by another file or a FIFO)
// changes nothing; several threads read one input at once. On this host an input is opened
// without following a link at its last part and without waiting on a FIFO, and kept only when
// what was opened is a regular file. A scratch file is made with no name in a given folder (or,
// on a file system that cannot do that, removed at once, or marked to go when closed), so a
// killed process leaves none behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kovessa {

class PackInput {
 public:
  virtual ~PackInput() = default;
  // The file's size now; false when it cannot be told.
  virtual bool Size(std::uint64_t& size) = 0;
  // Reads up to `count` bytes at `offset` into `out` and gives how many were read (0 at the end
  // of the file). False on a read error. Safe to call from several threads at once.
  virtual bool ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count, std::size_t& got) = 0;
};

// A file with no name for the packer's compressed streams: gone once closed, however the
// process ends. One thread writes it at a time; it is read back by offset.
class PackScratch {
 public:
  virtual ~PackScratch() = default;
  // Writes all `count` bytes at `offset`; false when they could not all be written.
  virtual bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t count) = 0;
  // Reads up to `count` bytes at `offset`, as PackInput::ReadAt.
  virtual bool ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count, std::size_t& got) = 0;
};

// Reads `count` bytes at `offset`, fewer only at the end of the file; false on a read error.
template <typename File>
bool ReadFullyAt(File& file, std::uint64_t offset, std::uint8_t* out, std::size_t count, std::size_t& got) {
  got = 0;
  while (got < count) {
    std::size_t n = 0;
    if (!file.ReadAt(offset + got, out + got, count - got, n)) return false;
    if (n == 0) break;
    got += n;
  }
  return true;
}

// Which file a name or a handle stands for (device and inode, or volume and file index).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class InputProblem {
  None = 0,
  Missing,     // nothing at the path
  Link,        // a symbolic link (or another reparse point)
  Folder,      // a folder
  NotRegular,  // a FIFO, device or socket
  Failed,      // it cannot be opened: the system's reason is given
};

// An input opened by OpenPackInput, with the identity of the file that was opened.
class HostPackInput : public PackInput {
 public:
  virtual FileIdentity Identity() const = 0;
};

// Opens `path` (UTF-8) for reading. Null with `problem` (and, for Failed, the system's `reason`)
// when it is not a regular file that can be read.
std::shared_ptr<HostPackInput> OpenPackInput(const std::string& path, InputProblem& problem, std::string& reason);

// Makes a scratch file in `folder` ("" for the current one). Null with the system's reason.
std::unique_ptr<PackScratch> CreatePackScratch(const std::string& folder, std::string& reason);

}  // namespace kovessa
