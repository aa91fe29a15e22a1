// Map: errors - the File over a descriptor - temporaries - opening and linking relative to a
// directory - path mapping - the seam's operations.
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
    case ENOTEMPTY:
      return FileError::NotRegular;
    case ENAMETOOLONG:
      return FileError::NameTooLong;
    case EILSEQ:
    case EINVAL:
      return FileError::BadName;
    case ENOSPC:
    case EDQUOT:
    case EMLINK:
      return FileError::NoSpace;
    case EFBIG:
      return FileError::TooLarge;
    case EMFILE:
    case ENFILE:
      return FileError::TooManyOpen;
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
  explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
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
    int result = ::close(descriptor_);
    descriptor_ = -1;
    return result == 0 ? 1 : Failed(errno);
  }

  int Descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the entry `name` of `directory` only while it still holds the file `identity`: what
// another process put at the name meanwhile is left alone.
void RemoveIfStill(int directory, const char* name, const struct stat& identity) {
  struct stat status;
  if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(status, identity)) {
    ::unlinkat(directory, name, 0);
  }
}

// A fresh name "~kvXXXXXXXX.tmp" (plain ASCII, so that it converts on every host). The caller
// creates it exclusively and tries again on a clash.
std::string NewTemporaryName() {
  static thread_local std::mt19937 random{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
  char name[32];
  std::snprintf(name, sizeof name, "~kv%08x.tmp", static_cast<unsigned>(random()));
  return name;
}

// A file being made for a commit. Nameless, or under a temporary name in its directory, noted
// for the signal handlers and removed (while it is still this file) when it is destroyed
// uncommitted.
class PosixTemporary : public PosixFile {
 public:
  PosixTemporary(int descriptor, const struct stat& identity) : PosixFile(descriptor), identity_(identity) {}
  PosixTemporary(int descriptor, const struct stat& identity, int directory, std::string name, int ticket)
      : PosixFile(descriptor), identity_(identity), directory_(directory), name_(std::move(name)), ticket_(ticket) {}
  ~PosixTemporary() override { DropName(); }

  // Reports, as a close does, whether the data could be written, but keeps the file open for
  // its commit, which works by descriptor; destruction closes it.
  int Close() override {
    if (finished_ || Descriptor() < 0) return 1;
    finished_ = true;
    const int copy = ::dup(Descriptor());
    if (copy < 0) return 1;  // no descriptor to spare: the final close reports nothing either
    return ::close(copy) == 0 ? 1 : Failed(errno);
  }

  const struct stat& Identity() const { return identity_; }
  bool Named() const { return directory_ >= 0; }
  int Directory() const { return directory_; }
  const std::string& Name() const { return name_; }
  bool committed = false;

  // The temporary name goes (the data, when committed, lies at its real name by now).
  void DropName() {
    if (directory_ < 0) return;
    {
      CleanupSignalsHeld held;
      RemoveIfStill(directory_, name_.c_str(), identity_);
      ForgetTemporaryEntry(ticket_);
    }
    ::close(directory_);
    directory_ = -1;
  }

 private:
  struct stat identity_;
  int directory_ = -1;  // owned; -1 for a nameless file
  std::string name_;
  int ticket_ = 0;
  bool finished_ = false;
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
int OpenRegular(const PosixFileSystem::Location& where, int flags, mode_t mode = 0666) {
  int descriptor;
  do {
    descriptor = ::openat(where.directory, where.name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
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

// A descriptor of the directory at `where` (a new one, owned by the caller), or -1.
int OpenDirectory(const PosixFileSystem::Location& where) {
#ifdef O_PATH
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int descriptor = ::openat(where.directory, where.name.c_str(), flags);
  if (descriptor < 0) Failed(errno);
  return descriptor;
}

// What lies at `where`; `follow` follows a link at the last name (for directories the user named).
int StatAt(const PosixFileSystem::Location& where, struct stat& status, bool follow = false) {
  if (::fstatat(where.directory, where.name.c_str(), &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return Failed(errno);
  }
  return 1;
}

// Gives the open file `descriptor` the name `name` in `directory`, failing (EEXIST) when
// anything lies there. By descriptor, so that it is this file whatever now has another of its
// names: through /proc, or where that is missing AT_EMPTY_PATH (which needs privilege).
int LinkDescriptor(int descriptor, int directory, const char* name) {
  char proc[48];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", descriptor);
  if (::linkat(AT_FDCWD, proc, directory, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
    errno = error;
    return -1;
  }
#ifdef AT_EMPTY_PATH
  return ::linkat(descriptor, "", directory, name, AT_EMPTY_PATH);
#else
  errno = error;
  return -1;
#endif
}

// Links the temporary at `name` in `directory`: by descriptor, or for a named temporary where
// that cannot be done, by its name (then checked to have been this file).
int LinkTemporary(PosixTemporary& file, int directory, const char* name) {
  if (LinkDescriptor(file.Descriptor(), directory, name) == 0) return 0;
  const int error = errno;
  if (!file.Named() || error == EEXIST || FromErrno(error) == FileError::NoSpace ||
      FromErrno(error) == FileError::TooManyOpen || error == ENAMETOOLONG) {
    errno = error;
    return -1;
  }
  // By name only while the name still holds this file (a file whose name was taken from it
  // cannot be linked by descriptor either: it is gone, and what lies at its name is not it).
  struct stat status;
  if (::fstatat(file.Directory(), file.Name().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(status, file.Identity())) {
    errno = ENOENT;
    return -1;
  }
  return ::linkat(file.Directory(), file.Name().c_str(), directory, name, 0);
}

int CopyNative(const PosixFileSystem::Location& from, const PosixFileSystem::Location& to) {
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
  struct stat made;
  const bool known = ::fstat(targetDescriptor, &made) == 0;
  good = good && target.Size() == source.Size() && target.Close();
  if (!good && known) {
    RemoveIfStill(to.directory, to.name.c_str(), made);
  }
  return good;
}

}  // namespace

PosixFileSystem::PosixFileSystem(bool namelessOutputs)
    : namelessOutputs_(namelessOutputs && (::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0)) {
  NewFileMode();
}

PosixFileSystem::~PosixFileSystem() {
  for (auto& [letter, drive] : drives_) {
    if (drive.descriptor >= 0) ::close(drive.descriptor);
  }
}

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
  // Opened once, the last name never followed: from now on the drive is this directory,
  // wherever it is moved and whatever is put at its old path.
#ifdef O_PATH
  const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
  const int descriptor = ::open(directory.c_str(), flags);
  if (descriptor < 0) {
    return Failed(errno);
  }
  Drive& drive = drives_[letter];
  if (drive.descriptor >= 0) ::close(drive.descriptor);
  drive.path = directory;
  drive.descriptor = descriptor;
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
    native = drive->second.path;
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

int PosixFileSystem::Locate(const char* path, Location& location) const {
  Cp932Path resolved = ResolveCp932Path(current_, SplitCp932Path(path));
  std::string native;
  location.directory = AT_FDCWD;
  if (resolved.drive != 0) {
    auto drive = drives_.find(resolved.drive);
    if (drive == drives_.end()) {
      return Failed(FileError::NotFound);
    }
    location.directory = drive->second.descriptor;
  } else if (resolved.rooted) {
    native = "/";
  }
  for (const auto& name : resolved.names) {
    std::string converted;
    if (!Cp932ToUtf8(name, converted)) {
      return Failed(FileError::BadName);
    }
    if (!native.empty() && native.back() != '/') {
      native += '/';
    }
    native += converted;
  }
  location.name = native.empty() ? "." : std::move(native);
  return 1;
}

std::unique_ptr<File> PosixFileSystem::Open(const char* path, FileMode mode) {
  Location where;
  int flags = OpenFlags(mode);
  if (flags < 0 || !Locate(path, where)) {
    return nullptr;
  }
  int descriptor = OpenRegular(where, flags);
  if (descriptor < 0) {
    return nullptr;
  }
  return std::make_unique<PosixFile>(descriptor);
}

int PosixFileSystem::Remove(const char* path) {
  Location where;
  struct stat status;
  if (!Locate(path, where) || !StatAt(where, status)) {
    return 0;
  }
  if (!S_ISREG(status.st_mode)) {
    return Failed(FileError::NotRegular);
  }
  return ::unlinkat(where.directory, where.name.c_str(), 0) == 0 ? 1 : Failed(errno);
}

int PosixFileSystem::Exists(const char* path) {
  Location where;
  struct stat status;
  return Locate(path, where) && StatAt(where, status) && S_ISREG(status.st_mode);
}

int PosixFileSystem::DirectoryExists(const char* path) {
  Location where;
  struct stat status;
  return Locate(path, where) && StatAt(where, status, true) && S_ISDIR(status.st_mode);
}

int PosixFileSystem::CopyNoReplace(const char* from, const char* to) {
  Location source;
  Location target;
  if (!Locate(from, source) || !Locate(to, target)) {
    return 0;
  }
  return CopyNative(source, target);
}

int PosixFileSystem::MoveNoReplace(const char* from, const char* to) {
  Location source;
  Location target;
  struct stat status;
  if (!Locate(from, source) || !Locate(to, target) || !StatAt(source, status) || !S_ISREG(status.st_mode)) {
    return 0;
  }
  if (::renameat2(source.directory, source.name.c_str(), target.directory, target.name.c_str(), RENAME_NOREPLACE) ==
      0) {
    return 1;
  }
  if (errno == EEXIST) {
    return 0;
  }
  // The file system cannot rename without replacing: a second name and the old one removed,
  // or else a copy and the original removed. Either way one copy of the data remains.
  if (errno != EXDEV && ::linkat(source.directory, source.name.c_str(), target.directory, target.name.c_str(), 0) == 0) {
    if (::unlinkat(source.directory, source.name.c_str(), 0) == 0) {
      return 1;
    }
    RemoveIfStill(target.directory, target.name.c_str(), status);
    return 0;
  }
  if (errno == EEXIST || !CopyNative(source, target)) {
    return 0;
  }
  struct stat copied;
  if (::unlinkat(source.directory, source.name.c_str(), 0) != 0) {
    if (StatAt(target, copied)) RemoveIfStill(target.directory, target.name.c_str(), copied);
    return 0;
  }
  return 1;
}

int PosixFileSystem::GetCurrentDirectory(char* buffer, std::size_t size) {
  std::string text = FormatCp932Path(current_);
  if (size == 0 || text.size() >= size) {
    return Failed(FileError::NameTooLong);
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
  Location where;
  struct stat status;
  if (!Locate(path, where) || !StatAt(where, status)) {
    return EntryKind::None;
  }
  if (S_ISREG(status.st_mode)) {
    return IsProtected(status.st_dev, status.st_ino) ? EntryKind::Protected : EntryKind::File;
  }
  return S_ISDIR(status.st_mode) ? EntryKind::Directory : EntryKind::Other;
}

std::unique_ptr<File> PosixFileSystem::CreateTemporary(const char* directory) {
  Location where;
  if (!Locate(directory, where)) {
    return nullptr;
  }
  struct stat identity;
#ifdef O_TMPFILE
  if (namelessOutputs_) {
    const int descriptor = ::openat(where.directory, where.name.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0 && ::fstat(descriptor, &identity) == 0) {
      return std::make_unique<PosixTemporary>(descriptor, identity);
    }
    const int error = errno;
    if (descriptor >= 0) ::close(descriptor);
    // Only a file system without nameless files takes the named road; a full disk, too many
    // open files or a refused directory fail here as they would there.
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
      Failed(error);
      return nullptr;
    }
  }
#endif
  const int folder = OpenDirectory(where);
  if (folder < 0) {
    return nullptr;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = NewTemporaryName();
    int descriptor;
    int ticket = 0;
    {
      // Made and noted as one step for a signal on this thread.
      CleanupSignalsHeld held;
      descriptor = OpenRegular({folder, name}, O_RDWR | O_CREAT | O_EXCL, 0600);
      if (descriptor >= 0 && ::fstat(descriptor, &identity) == 0) {
        ticket = RegisterTemporaryEntry(folder, name.c_str(), identity.st_dev, identity.st_ino);
        if (ticket == 0) {
          RemoveIfStill(folder, name.c_str(), identity);
          ::close(descriptor);
          ::close(folder);
          Failed(FileError::TooManyOpen);
          return nullptr;
        }
      }
    }
    if (ticket != 0) {
      return std::make_unique<PosixTemporary>(descriptor, identity, folder, name, ticket);
    }
    if (descriptor >= 0) ::close(descriptor);
    if (lastError != FileError::Exists) {
      break;
    }
  }
  ::close(folder);
  return nullptr;
}

namespace {

// Puts the file at `side` (this run's, of `identity`, noted under `ticket`) in the place of what
// lies at `where`. The two trade places in one exchange, and the old file then goes under the
// side name; had someone put something else at the side name meanwhile, the exchange is undone,
// so that the old file is back and nothing of theirs lies at the real name. Where the file
// system cannot exchange, a rename, checked afterwards. Returns 0 or the error.
int ReplaceWithSide(const PosixFileSystem::Location& where, const std::string& side, int ticket,
                    const struct stat& identity) {
  struct stat status;
  if (StatAt(where, status) && S_ISDIR(status.st_mode)) {
    CleanupSignalsHeld held;
    RemoveIfStill(where.directory, side.c_str(), identity);
    ForgetTemporaryEntry(ticket);
    return EISDIR;
  }
  int error = 0;
#ifdef RENAME_EXCHANGE
  if (::renameat2(where.directory, side.c_str(), where.directory, where.name.c_str(), RENAME_EXCHANGE) == 0) {
    CleanupSignalsHeld held;
    struct stat old;
    const bool ours = StatAt(where, status) && SameFile(status, identity);
    const bool oldIsFile = ::fstatat(where.directory, side.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(old.st_mode);
    if (ours && oldIsFile) {
      RemoveIfStill(where.directory, side.c_str(), old);
      ForgetTemporaryEntry(ticket);
      return 0;
    }
    ::renameat2(where.directory, side.c_str(), where.directory, where.name.c_str(), RENAME_EXCHANGE);
    RemoveIfStill(where.directory, side.c_str(), identity);
    ForgetTemporaryEntry(ticket);
    return ours ? EISDIR : EBUSY;
  }
  error = errno;
#endif
  if (error == 0 || error == EINVAL || error == ENOENT || error == ENOSYS || error == EOPNOTSUPP) {
    error = ::renameat(where.directory, side.c_str(), where.directory, where.name.c_str()) == 0 ? 0 : errno;
  }
  CleanupSignalsHeld held;
  if (error != 0) RemoveIfStill(where.directory, side.c_str(), identity);
  ForgetTemporaryEntry(ticket);
  return error;
}

}  // namespace

int PosixFileSystem::Commit(File& file, const char* target, Replace replace) {
  auto* temporary = dynamic_cast<PosixTemporary*>(&file);
  if (temporary == nullptr || temporary->committed || temporary->Descriptor() < 0) {
    return Failed(FileError::Other);
  }
  Location where;
  if (!Locate(target, where)) {
    return 0;
  }
  struct stat status;
  if (StatAt(where, status) && S_ISREG(status.st_mode) && IsProtected(status.st_dev, status.st_ino)) {
    return Failed(FileError::Protected);
  }
  // Complete now: a file like any new one, no longer for its owner alone.
  ::fchmod(temporary->Descriptor(), NewFileMode());
  if (replace == Replace::No) {
    // A link fails on any name that appeared meanwhile, and leaves no name of this run's
    // behind to remove when it does.
    if (LinkTemporary(*temporary, where.directory, where.name.c_str()) != 0) {
      return Failed(errno);
    }
  } else {
    // A second name first, then that name renamed over the real one in one step: the old file
    // stays whole until the new one takes its place.
    std::string side;
    int ticket = 0;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      side = NewTemporaryName();
      CleanupSignalsHeld held;
      error = LinkTemporary(*temporary, where.directory, side.c_str()) == 0 ? 0 : errno;
      if (error == 0) {
        ticket = RegisterTemporaryEntry(where.directory, side.c_str(), temporary->Identity().st_dev,
                                        temporary->Identity().st_ino);
      }
    }
    if (error != 0) {
      return Failed(error);
    }
    const int replaced = ReplaceWithSide(where, side, ticket, temporary->Identity());
    if (replaced != 0) {
      return Failed(replaced);
    }
  }
  temporary->committed = true;
  temporary->DropName();
  // Only this run's file is reported as put in place: never what someone swapped in.
  if (!StatAt(where, status) || !SameFile(status, temporary->Identity())) {
    return Failed(FileError::Other);
  }
  return 1;
}

std::unique_ptr<File> PosixFileSystem::CreateScratch(const char* directory) {
  Location where;
  if (!Locate(directory, where)) {
    return nullptr;
  }
#ifdef O_TMPFILE
  int descriptor = ::openat(where.directory, where.name.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    return std::make_unique<PosixFile>(descriptor);
  }
#endif
  std::unique_ptr<File> file = CreateTemporary(directory);
  if (auto* temporary = dynamic_cast<PosixTemporary*>(file.get())) {
    temporary->DropName();  // the open descriptor keeps the data; no name is left to find
  }
  return file;
}

FileError PosixFileSystem::LastError() { return lastError; }

}  // namespace kovessa
