// Map: the File over a descriptor - path mapping - opening - the directory operations - copy
// and move without replacing - the current directory.
#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "text/code_page.h"

namespace kovessa {

namespace {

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
    return result == 0;
  }

 private:
  int descriptor_;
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

// Opens a regular file only: a directory (which POSIX lets one open for reading) is no file.
int OpenRegular(const std::string& nativePath, int flags) {
  int descriptor;
  do {
    descriptor = ::open(nativePath.c_str(), flags | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return -1;
  }
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

int StatMode(const std::string& nativePath, mode_t& mode) {
  struct stat status;
  if (::stat(nativePath.c_str(), &status) != 0) {
    return 0;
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
  if (!ToNativePath(path, native) || !StatMode(native, mode) || !S_ISREG(mode)) {
    return 0;
  }
  return ::unlink(native.c_str()) == 0;
}

int PosixFileSystem::Exists(const char* path) {
  std::string native;
  mode_t mode;
  return ToNativePath(path, native) && StatMode(native, mode) && S_ISREG(mode);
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
  if (!ToNativePath(from, nativeFrom) || !ToNativePath(to, nativeTo) || !StatMode(nativeFrom, mode) ||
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

}  // namespace kovessa
