#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <utility>

#include "text/host_path.h"

#ifdef _WIN32
#include <io.h>
#endif


namespace kovessa {

const char* RegularFileProblem(RegularFileStatus status) {
  switch (status) {
    case RegularFileStatus::Ok: return "";
    case RegularFileStatus::Missing: return "no such file";
    case RegularFileStatus::NotRegular: return "not a regular file";
    case RegularFileStatus::Unreadable: return "cannot be read";
  }
  return "cannot be read";
}

RegularFile::~RegularFile() { Close(); }

RegularFile::RegularFile(RegularFile&& other) noexcept { *this = std::move(other); }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

void RegularFile::Close() {
#ifdef _WIN32
  if (handle_ >= 0) ::_close(handle_);
#else
  if (handle_ >= 0) ::close(handle_);
#endif
  handle_ = -1;
  size_ = 0;
}

RegularFileStatus RegularFile::Open(const std::string& path) {
  Close();
  // Judge the path first, so that no device is opened at all; then judge what was opened, as
  // the path may have changed in between. O_NONBLOCK keeps the open of a FIFO from waiting for
  // a writer.
#ifdef _WIN32
  const std::wstring native = Utf8Path(path).wstring();
  struct _stat64 before {};
  if (::_wstat64(native.c_str(), &before) != 0) {
    return errno == ENOENT ? RegularFileStatus::Missing : RegularFileStatus::Unreadable;
  }
  if ((before.st_mode & _S_IFMT) != _S_IFREG) return RegularFileStatus::NotRegular;
  const int handle = ::_wopen(native.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (handle < 0) return errno == ENOENT ? RegularFileStatus::Missing : RegularFileStatus::Unreadable;
  struct _stat64 opened {};
  if (::_fstat64(handle, &opened) != 0 || (opened.st_mode & _S_IFMT) != _S_IFREG || opened.st_size < 0) {
#else
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? RegularFileStatus::Missing : RegularFileStatus::Unreadable;
  }
  if (!S_ISREG(before.st_mode)) return RegularFileStatus::NotRegular;
  const int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return errno == ENOENT ? RegularFileStatus::Missing : RegularFileStatus::Unreadable;
  struct stat opened {};
  if (::fstat(handle, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size < 0) {
#endif
    ::close(handle);
    return RegularFileStatus::NotRegular;
  }
  handle_ = handle;
  size_ = static_cast<std::uint64_t>(opened.st_size);
  device_ = static_cast<std::uint64_t>(opened.st_dev);
  inode_ = static_cast<std::uint64_t>(opened.st_ino);
  return RegularFileStatus::Ok;
}

bool RegularFile::ReadAt(std::uint64_t offset, void* out, std::size_t length) {
  if (handle_ < 0) return false;
  auto* bytes = static_cast<unsigned char*>(out);
  while (length > 0) {
#ifdef _WIN32
    if (::_lseeki64(handle_, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
    const int got = ::_read(handle_, bytes, static_cast<unsigned>(length > (1u << 30) ? (1u << 30) : length));
#else
    const ssize_t got = ::pread(handle_, bytes, length, static_cast<off_t>(offset));
#endif
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace kovessa
