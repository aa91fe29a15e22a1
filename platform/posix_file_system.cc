// Map: errors - the File over a descriptor - path mapping - opening - the directory operations -
// copy and move without replacing - the current directory - temporaries, reservations, commits.
#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "longnames/path_join.h"
#include "platform/temporary_registry.h"
#include "text/code_page.h"

namespace kovessa {

namespace {

thread_local FileError lastError = FileError::None;

FileError FromErrno(int error) {
  switch (error) {
    case 0:
      return FileError::None;
    case ENOENT:
    case ENOTDIR:
      return FileError::NotFound;
    case EEXIST:
      return FileError::Exists;
    case ELOOP:
    case ENXIO:
    case EISDIR:
    case ENODEV:
      return FileError::NotRegular;
    case ENAMETOOLONG:
      return FileError::NameTooLong;
    case EILSEQ:
    case EINVAL:
      return FileError::BadName;
    case ENOSPC:
    case EDQUOT:
      return FileError::NoSpace;
    case EFBIG:
      return FileError::TooLarge;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::Denied;
    default:
      return FileError::Other;
  }
}

int Failed(int error) {
  lastError = FromErrno(error);
  return 0;
}

int Failed(FileError error) {
  lastError = error;
  return 0;
}

// The mode a new file gets here: 0666 less the umask, read once (umask can only be read by
// setting it, so this happens before any thread of the tool creates files).
mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

class PosixFile : public File {
 public:
  // `closingMode`, when not 0, is given to the file as it is closed: a temporary file holds its
  // data for its owner alone while it is written, and is a file like any new one once complete.
  explicit PosixFile(int descriptor, mode_t closingMode = 0) : descriptor_(descriptor), closingMode_(closingMode) {}
  ~PosixFile() override { Close(); }

  std::size_t Read(std::uint8_t* destination, std::size_t count) override {
    std::size_t done = 0;
    while (descriptor_ >= 0 && done < count) {
      ssize_t got = ::read(descriptor_, destination + done, count - done);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        Failed(errno);
      }
      if (got <= 0) {
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  std::size_t Write(const std::uint8_t* source, std::size_t count) override {
    std::size_t done = 0;
    while (descriptor_ >= 0 && done < count) {
      ssize_t put = ::write(descriptor_, source + done, count - done);
      if (put < 0 && errno == EINTR) {
        continue;
      }
      if (put <= 0) {
        Failed(put < 0 ? errno : ENOSPC);
        break;  // ENOSPC, EFBIG, EIO...: the caller sees the short count
      }
      done += static_cast<std::size_t>(put);
    }
    return done;
  }

  int Seek(std::uint64_t offset) override {
    if (descriptor_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) {
      return 0;
    }
    return ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }

  std::uint64_t Position() override {
    off_t position = descriptor_ >= 0 ? ::lseek(descriptor_, 0, SEEK_CUR) : -1;
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
  }

  std::uint64_t Size() override {
    struct stat status;
    if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0) {
      return 0;
    }
    return static_cast<std::uint64_t>(status.st_size);
  }

  int Flush() override { return descriptor_ >= 0 && ::fsync(descriptor_) == 0; }

  int Close() override {
    if (descriptor_ < 0) {
      return 1;
    }
    if (closingMode_ != 0) {
      ::fchmod(descriptor_, closingMode_);
    }
    int result = ::close(descriptor_);
    descriptor_ = -1;
    return result == 0 ? 1 : Failed(errno);
  }

 private:
  int descriptor_;
  mode_t closingMode_;
};

int OpenFlags(FileMode mode) {
  switch (mode) {
    case FileMode::Read:
      return O_RDONLY;
    case FileMode::CreateWrite:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case FileMode::CreateReadWrite:
      return O_RDWR | O_CREAT | O_TRUNC;
    case FileMode::ReadWriteExisting:
      return O_RDWR;
    case FileMode::WriteExisting:
      return O_WRONLY;
    case FileMode::CreateNew:
      return O_WRONLY | O_CREAT | O_EXCL;
  }
  return -1;
}

// Opens a regular file only. Never through a link at the last name (O_NOFOLLOW), and without
// waiting (O_NONBLOCK) so that a FIFO cannot hang the open; what is opened must then be a
// regular file: a directory, FIFO, device or socket is closed again at once.
int OpenRegular(const std::string& nativePath, int flags, mode_t mode = 0666) {
  int descriptor;
  do {
    descriptor = ::open(nativePath.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    Failed(errno);
    return -1;
  }
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    Failed(FileError::NotRegular);
    return -1;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

// The mode of what lies at the path, following links (for directories the user named).
int StatMode(const std::string& nativePath, mode_t& mode) {
  struct stat status;
  if (::stat(nativePath.c_str(), &status) != 0) {
    return Failed(errno);
  }
  mode = status.st_mode;
  return 1;
}

// The same without following a link at the last name: a link is never taken for its target.
int LinkMode(const std::string& nativePath, mode_t& mode) {
  struct stat status;
  if (::lstat(nativePath.c_str(), &status) != 0) {
    return Failed(errno);
  }
  mode = status.st_mode;
  return 1;
}

int CopyNative(const std::string& from, const std::string& to) {
  int sourceDescriptor = OpenRegular(from, O_RDONLY);
  if (sourceDescriptor < 0) {
    return 0;
  }
  PosixFile source(sourceDescriptor);
  int targetDescriptor = OpenRegular(to, O_WRONLY | O_CREAT | O_EXCL);
  if (targetDescriptor < 0) {
    return 0;
  }
  PosixFile target(targetDescriptor);
  std::vector<std::uint8_t> buffer(64 * 1024);
  bool good = true;
  for (;;) {
    std::size_t got = source.Read(buffer.data(), buffer.size());
    if (got == 0) {
      break;
    }
    if (target.Write(buffer.data(), got) != got) {
      good = false;
      break;
    }
  }
  // A read error looks like the end; compare sizes so that a cut copy is never taken for one.
  good = good && target.Size() == source.Size() && target.Close();
  if (!good) {
    ::unlink(to.c_str());
  }
  return good;
}

}  // namespace

PosixFileSystem::PosixFileSystem() { NewFileMode(); }

int PosixFileSystem::MapDrive(char letter, const std::string& nativeDirectory) {
  if (letter >= 'a' && letter <= 'z') {
    letter = static_cast<char>(letter - 'a' + 'A');
  }
  if (letter < 'A' || letter > 'Z') {
    return 0;
  }
  std::string directory = nativeDirectory;
  while (directory.size() > 1 && directory.back() == '/') {
    directory.pop_back();
  }
  drives_[letter] = directory;
  return 1;
}

int PosixFileSystem::ToNativePath(const char* path, std::string& nativePath) const {
  nativePath.clear();
  Cp932Path resolved = ResolveCp932Path(current_, SplitCp932Path(path));
  std::string native;
  if (resolved.drive != 0) {
    auto drive = drives_.find(resolved.drive);
    if (drive == drives_.end()) {
      return 0;
    }
    native = drive->second;
  } else if (resolved.rooted) {
    native = "";  // the host root: names follow as "/name"
  } else {
    native = ".";
  }
  for (const auto& name : resolved.names) {
    std::string converted;
    if (!Cp932ToUtf8(name, converted)) {
      return 0;
    }
    if (native != "/") {
      native += '/';
    }
    native += converted;
  }
  if (native.empty()) {
    native = "/";
  }
  nativePath = std::move(native);
  return 1;
}

std::unique_ptr<File> PosixFileSystem::Open(const char* path, FileMode mode) {
  std::string native;
  int flags = OpenFlags(mode);
  if (flags < 0 || !ToNativePath(path, native)) {
    return nullptr;
  }
  int descriptor = OpenRegular(native, flags);
  if (descriptor < 0) {
    return nullptr;
  }
  return std::make_unique<PosixFile>(descriptor);
}

int PosixFileSystem::Remove(const char* path) {
  std::string native;
  mode_t mode;
  if (!ToNativePath(path, native) || !LinkMode(native, mode) || !S_ISREG(mode)) {
    return 0;
  }
  return ::unlink(native.c_str()) == 0 ? 1 : Failed(errno);
}

int PosixFileSystem::Exists(const char* path) {
  std::string native;
  mode_t mode;
  return ToNativePath(path, native) && LinkMode(native, mode) && S_ISREG(mode);
}

int PosixFileSystem::DirectoryExists(const char* path) {
  std::string native;
  mode_t mode;
  return ToNativePath(path, native) && StatMode(native, mode) && S_ISDIR(mode);
}

int PosixFileSystem::CopyNoReplace(const char* from, const char* to) {
  std::string nativeFrom;
  std::string nativeTo;
  if (!ToNativePath(from, nativeFrom) || !ToNativePath(to, nativeTo)) {
    return 0;
  }
  return CopyNative(nativeFrom, nativeTo);
}

int PosixFileSystem::MoveNoReplace(const char* from, const char* to) {
  std::string nativeFrom;
  std::string nativeTo;
  mode_t mode;
  if (!ToNativePath(from, nativeFrom) || !ToNativePath(to, nativeTo) || !LinkMode(nativeFrom, mode) ||
      !S_ISREG(mode)) {
    return 0;
  }
  if (::renameat2(AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(), RENAME_NOREPLACE) == 0) {
    return 1;
  }
  if (errno == EEXIST) {
    return 0;
  }
  // The file system cannot rename without replacing: a second name and the old one removed,
  // or else a copy and the original removed. Either way one copy of the data remains.
  if (errno != EXDEV && ::link(nativeFrom.c_str(), nativeTo.c_str()) == 0) {
    if (::unlink(nativeFrom.c_str()) == 0) {
      return 1;
    }
    ::unlink(nativeTo.c_str());
    return 0;
  }
  if (errno == EEXIST || !CopyNative(nativeFrom, nativeTo)) {
    return 0;
  }
  if (::unlink(nativeFrom.c_str()) != 0) {
    ::unlink(nativeTo.c_str());
    return 0;
  }
  return 1;
}

int PosixFileSystem::GetCurrentDirectory(char* buffer, std::size_t size) {
  std::string text = FormatCp932Path(current_);
  if (size == 0 || text.size() >= size) {
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}

int PosixFileSystem::SetCurrentDirectory(const char* path) {
  if (!DirectoryExists(path)) {
    return 0;
  }
  current_ = ResolveCp932Path(current_, SplitCp932Path(path));
  return 1;
}

bool PosixFileSystem::IsProtected(dev_t device, ino_t inode) const {
  for (const auto& [protectedDevice, protectedInode] : protected_) {
    if (protectedDevice == device && protectedInode == inode) {
      return true;
    }
  }
  return false;
}

int PosixFileSystem::Protect(const std::string& nativePath) {
  struct stat status;
  if (::stat(nativePath.c_str(), &status) != 0) {
    return Failed(errno);
  }
  protected_.emplace_back(status.st_dev, status.st_ino);
  return 1;
}

EntryKind PosixFileSystem::Inspect(const char* path) {
  std::string native;
  struct stat status;
  if (!ToNativePath(path, native) || ::lstat(native.c_str(), &status) != 0) {
    return EntryKind::None;
  }
  if (S_ISREG(status.st_mode)) {
    return IsProtected(status.st_dev, status.st_ino) ? EntryKind::Protected : EntryKind::File;
  }
  return S_ISDIR(status.st_mode) ? EntryKind::Directory : EntryKind::Other;
}

int PosixFileSystem::Reserve(const char* path) {
  std::string native;
  if (!ToNativePath(path, native)) {
    return Failed(FileError::BadName);
  }
  if (!RegisterTemporaryPath(native.c_str())) {
    return Failed(FileError::Other);
  }
  int descriptor = OpenRegular(native, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (descriptor < 0) {
    ForgetTemporaryPath(native.c_str());
    return 0;
  }
  struct stat status;
  if (::fstat(descriptor, &status) == 0) {
    std::lock_guard<std::mutex> lock(reservationsLock_);
    reservations_[native] = {status.st_dev, status.st_ino};
  }
  ::close(descriptor);
  return 1;
}

bool PosixFileSystem::TakeReservation(const std::string& nativePath) {
  std::pair<dev_t, ino_t> identity;
  {
    std::lock_guard<std::mutex> lock(reservationsLock_);
    const auto found = reservations_.find(nativePath);
    if (found == reservations_.end()) return false;
    identity = found->second;
    reservations_.erase(found);
  }
  struct stat status;
  return ::lstat(nativePath.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0 &&
         status.st_dev == identity.first && status.st_ino == identity.second;
}

// A fresh name "~kvXXXXXXXX.tmp" in `directory` (hidden from nothing, but plain ASCII so that
// it converts on every host). The caller creates it exclusively and tries again on a clash.
int PosixFileSystem::NewTemporaryName(const char* directory, char* path, std::size_t pathSize,
                                      std::string& native) {
  static thread_local std::mt19937 random{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
  char name[32];
  std::snprintf(name, sizeof name, "~kv%08x.tmp", static_cast<unsigned>(random()));
  char joined[PATH_BUFFER_SIZE];
  if (!JoinPath(joined, directory, name) || std::strlen(joined) >= pathSize || !ToNativePath(joined, native)) {
    return Failed(FileError::NameTooLong);
  }
  std::memcpy(path, joined, std::strlen(joined) + 1);
  return 1;
}

std::unique_ptr<File> PosixFileSystem::CreateTemporary(const char* directory, char* path, std::size_t pathSize) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string native;
    if (!NewTemporaryName(directory, path, pathSize, native)) {
      return nullptr;
    }
    if (!RegisterTemporaryPath(native.c_str())) {
      Failed(FileError::Other);
      return nullptr;
    }
    int descriptor = OpenRegular(native, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (descriptor >= 0) {
      return std::make_unique<PosixFile>(descriptor, NewFileMode());
    }
    ForgetTemporaryPath(native.c_str());
    if (lastError != FileError::Exists) {
      return nullptr;
    }
  }
  return nullptr;
}

int PosixFileSystem::Commit(const char* temporary, const char* target) {
  std::string nativeFrom;
  std::string nativeTo;
  if (!ToNativePath(temporary, nativeFrom) || !ToNativePath(target, nativeTo)) {
    return Failed(FileError::BadName);
  }
  struct stat status;
  if (::lstat(nativeTo.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      IsProtected(status.st_dev, status.st_ino)) {
    return Failed(FileError::Protected);
  }
  // rename() replaces a link at the target as a link. The target's name is forgotten before
  // the rename and the temporary's after it, so a signal handled on any thread at any moment
  // removes no committed data: at worst an empty reservation stays. On this thread the signals
  // wait until both are done.
  CleanupSignalsHeld held;
  ForgetTemporaryPath(nativeTo.c_str());
  // This process's own reservation, still empty, trades places with the temporary in one step
  // and is then removed under the temporary's name: renaming over a file makes some file
  // systems (ext4) write the renamed file's data out at once, on this thread, which cost an
  // extraction more than half its time; an exchange does not, and the name stays held
  // throughout. Where the file system cannot exchange, the rename below serves.
#ifdef RENAME_EXCHANGE
  if (TakeReservation(nativeTo) &&
      ::renameat2(AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(nativeFrom.c_str());
    ForgetTemporaryPath(nativeFrom.c_str());
    return 1;
  }
#endif
  if (::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) {
    const int error = errno;
    return Failed(error);
  }
  ForgetTemporaryPath(nativeFrom.c_str());
  return 1;
}

int PosixFileSystem::Discard(const char* path) {
  std::string native;
  if (!ToNativePath(path, native)) {
    return Failed(FileError::BadName);
  }
  int removed = ::unlink(native.c_str()) == 0 ? 1 : Failed(errno);
  ForgetTemporaryPath(native.c_str());
  std::lock_guard<std::mutex> lock(reservationsLock_);
  reservations_.erase(native);
  return removed;
}

std::unique_ptr<File> PosixFileSystem::CreateScratch(const char* directory) {
  std::string nativeDirectory;
  if (!ToNativePath(directory, nativeDirectory)) {
    Failed(FileError::BadName);
    return nullptr;
  }
#ifdef O_TMPFILE
  int descriptor = ::open(nativeDirectory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    return std::make_unique<PosixFile>(descriptor);
  }
#endif
  char path[PATH_BUFFER_SIZE];
  std::unique_ptr<File> file = CreateTemporary(directory, path, sizeof path);
  if (file != nullptr) {
    Discard(path);  // the open descriptor keeps the data; no name is left to find
  }
  return file;
}

FileError PosixFileSystem::LastError() { return lastError; }

}  // namespace kovessa
