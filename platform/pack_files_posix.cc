/*
 * Opens pack inputs and scratch files as POSIX descriptors and wraps each in an object that closes
 * it when destroyed. An input passes the same kind check twice, by name and then by descriptor,
 * and its identity is taken from the descriptor. A scratch file is nameless from the start or
 * loses its name before it is handed out. Reads and writes name their offset, so the objects keep
 * no position of their own.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/descriptor_io_posix.h"
#include "platform/pack_files.h"
#include "platform/temporary_registry.h"

namespace kovessa {

namespace {

class DescriptorInput : public HostPackInput {
 public:
  DescriptorInput(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
  ~DescriptorInput() override { ::close(fd_); }
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;

  bool Size(std::uint64_t& size) override {
    struct stat now {};
    // Asked of the descriptor at each call, so growth since the open is seen. A negative size is
    // refused, as the cast would make it huge.
    if (::fstat(fd_, &now) != 0 || now.st_size < 0) return false;
    size = static_cast<std::uint64_t>(now.st_size);
    return true;
  }
  bool ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count, std::size_t& got) override {
    return ReadDescriptorAt(fd_, offset, out, count, got);
  }
  FileIdentity Identity() const override { return identity_; }

 private:
  int fd_;
  FileIdentity identity_;
};

class DescriptorScratch : public PackScratch {
 public:
  explicit DescriptorScratch(int fd) : fd_(fd) {}
  ~DescriptorScratch() override { ::close(fd_); }
  DescriptorScratch(const DescriptorScratch&) = delete;
  DescriptorScratch& operator=(const DescriptorScratch&) = delete;

  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t count) override {
    return WriteDescriptorAt(fd_, offset, data, count);
  }
  bool ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count, std::size_t& got) override {
    return ReadDescriptorAt(fd_, offset, out, count, got);
  }

 private:
  int fd_;
};

InputProblem ProblemOfKind(mode_t mode) {
  if (S_ISREG(mode)) return InputProblem::None;
  if (S_ISLNK(mode)) return InputProblem::Link;
  if (S_ISDIR(mode)) return InputProblem::Folder;
  return InputProblem::NotRegular;
}

}  // namespace

std::shared_ptr<HostPackInput> OpenPackInput(const std::string& path, InputProblem& problem, std::string& reason) {
  // Judge the name first, so that no device or FIFO is opened at all; then judge what was
  // opened, as the name may have changed in between.
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) {
    // ENOTDIR counts as missing too: for "a.txt/b" with a.txt a plain file, nothing can lie at
    // that path.
    problem = (errno == ENOENT || errno == ENOTDIR) ? InputProblem::Missing : InputProblem::Failed;
    reason = std::strerror(errno);
    return nullptr;
  }
  // For a wrong kind, problem alone tells why; reason is left as the caller had it.
  problem = ProblemOfKind(named.st_mode);
  if (problem != InputProblem::None) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // ELOOP is what O_NOFOLLOW gives when a link has taken the name since the lstat, and ENOENT
    // means that the file went away in that time.
    problem = errno == ELOOP ? InputProblem::Link : errno == ENOENT ? InputProblem::Missing : InputProblem::Failed;
    reason = std::strerror(errno);
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    problem = InputProblem::Failed;
    // The text is made before the close, which may change errno.
    reason = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  problem = ProblemOfKind(opened.st_mode);
  if (problem != InputProblem::None) {
    ::close(fd);
    return nullptr;
  }
  const FileIdentity identity{static_cast<std::uint64_t>(opened.st_dev), static_cast<std::uint64_t>(opened.st_ino)};
  return std::make_shared<DescriptorInput>(fd, identity);
}

std::unique_ptr<PackScratch> CreatePackScratch(const std::string& folder, std::string& reason) {
  // An empty path would make open fail with ENOENT, so the current folder is spelled out.
  const std::string where = folder.empty() ? "." : folder;
  // O_EXCL: this file can never be given a name.
  int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  // EISDIR comes from kernels that do not know O_TMPFILE and see only a folder opened for writing.
  // Other errors, such as a refused folder, skip the named road and are reported below.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No nameless files on this file system: a unique name, removed before anything is
    // written; the signals that clean up wait meanwhile.
    std::string pattern = where + "/.kovessa-scratch.XXXXXX";
    // mkostemp writes the unique ending over the X's, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    CleanupSignalsHeld held;
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // Only the name goes here; the data lives on until the descriptor is closed.
    if (fd >= 0 && ::unlink(name.data()) != 0) {
      reason = std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
  }
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<DescriptorScratch>(fd);
}

}  // namespace kovessa
