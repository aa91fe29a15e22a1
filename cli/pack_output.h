// The program `pack` writes, from its first byte to its place under the output's name.
//
// What lies at the output's name is looked at without following a link: only nothing or a
// regular file may be replaced. The program is written in the output's folder with no name
// (or, where the file system cannot do that, under a unique temporary name that goes on every
// road the tool can see, and on Windows when the handle closes), and given the output's name in
// one step once it is whole: a run that ends early leaves what lay at the name as it was and
// nothing of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/pack_files.h"

namespace kovessa::cli {

enum class OutputKind {
  Absent,
  RegularFile,
  Link,    // a symbolic link or another reparse point
  Folder,
  Other,   // a device, FIFO or socket
  Failed,  // cannot be looked at: the system's reason is given
};

// What lies at `path` now, not following a link; the identity of a regular file.
OutputKind LookAtOutput(const std::string& path, FileIdentity& identity, std::string& reason);

enum class PlaceOutcome {
  Placed,
  Exists,      // a file lies at the name and replacing was not allowed
  NotRegular,  // what lies at the name now may not be replaced (OutputKind Link, Folder, Other)
  Failed,      // the system's reason is given
};

class PackOutput {
 public:
  PackOutput();
  ~PackOutput();  // an output not placed is gone
  PackOutput(const PackOutput&) = delete;
  PackOutput& operator=(const PackOutput&) = delete;

  // Opens the folder of `path` and makes the new file in it. False with the system's reason.
  bool Create(const std::string& path, std::string& reason);
  // The folder the output is made in ("" for the current one), for scratch files beside it.
  const std::string& Folder() const { return folder_; }
  // Writes at `offset`; false when not all of it could be written.
  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t count);
  // Makes the file executable and gives it the output's name: in place of a regular file there
  // only when `replace`, never in place of anything else.
  PlaceOutcome Place(bool replace, std::string& reason);

  struct Host;

 private:
  std::string path_;
  std::string folder_;
  std::unique_ptr<Host> host_;
};

// A stream buffer writing into a PackOutput, for writers that take a std::ostream (and move back
// to mend a header). The stream's state goes bad once a write fails.
class PackOutputBuffer : public std::streambuf {
 public:
  explicit PackOutputBuffer(PackOutput& output);
  ~PackOutputBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  bool Drain();
  PackOutput& output_;
  std::vector<char> buffer_;
  std::uint64_t start_ = 0;  // where the buffer's first byte goes
  std::uint64_t end_ = 0;    // the end of what was written
};

}  // namespace kovessa::cli
