// The output of `pack` on POSIX: a nameless file (O_TMPFILE) in the output's folder, opened
// once, linked under the output's name when whole; where the file system has no nameless files,
// a unique temporary name that the clean-up on signals removes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "cli/pack_output.h"
#include "platform/descriptor_io_posix.h"
#include "platform/temporary_registry.h"

namespace kovessa::cli {

namespace {

OutputKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return OutputKind::RegularFile;
  if (S_ISLNK(mode)) return OutputKind::Link;
  if (S_ISDIR(mode)) return OutputKind::Folder;
  return OutputKind::Other;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

OutputKind LookAtOutput(const std::string& path, FileIdentity& identity, std::string& reason) {
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0) {
    if (errno == ENOENT) return OutputKind::Absent;
    reason = std::strerror(errno);
    return OutputKind::Failed;
  }
  identity = {static_cast<std::uint64_t>(seen.st_dev), static_cast<std::uint64_t>(seen.st_ino)};
  return KindOf(seen.st_mode);
}

struct PackOutput::Host {
  int folder = -1;        // the output's folder, opened once: every name below is in it
  int file = -1;          // the new program
  std::string name;       // the output's last part
  std::string temporary;  // the file's temporary name, where it has one

  // What lies at `entry` in the folder now.
  OutputKind Look(const std::string& entry) const {
    struct stat seen {};
    if (::fstatat(folder, entry.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? OutputKind::Absent : OutputKind::Failed;
    }
    return KindOf(seen.st_mode);
  }

  // Whether `entry` still names this run's file.
  bool HoldsOurFile(const std::string& entry) const {
    struct stat named {};
    struct stat ours {};
    return ::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(file, &ours) == 0 &&
           named.st_dev == ours.st_dev && named.st_ino == ours.st_ino;
  }

  // Gives the nameless file the name `entry`; fails (EEXIST) when something holds it.
  bool LinkNameless(const std::string& entry) const {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    if (::linkat(AT_FDCWD, self.c_str(), folder, entry.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // Without /proc, the descriptor itself (which needs the right to look up any file).
    return ::linkat(file, "", folder, entry.c_str(), AT_EMPTY_PATH) == 0;
  }

  // Moves the temporary name onto `entry`, which must be free; EEXIST when it is not.
  bool MoveWithoutReplacing(const std::string& entry) const {
    if (::renameat2(folder, temporary.c_str(), folder, entry.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::linkat(folder, temporary.c_str(), folder, entry.c_str(), 0) != 0) return false;
    ::unlinkat(folder, temporary.c_str(), 0);
    return true;
  }
};

PackOutput::PackOutput() : host_(std::make_unique<Host>()) {}

PackOutput::~PackOutput() {
  if (host_->file >= 0 && !host_->temporary.empty()) {
    CleanupSignalsHeld held;
    if (host_->HoldsOurFile(host_->temporary)) ::unlinkat(host_->folder, host_->temporary.c_str(), 0);
    ForgetTemporaryPath(Joined(folder_, host_->temporary).c_str());
  }
  if (host_->file >= 0) ::close(host_->file);
  if (host_->folder >= 0) ::close(host_->folder);
}

bool PackOutput::Create(const std::string& path, std::string& reason) {
  path_ = path;
  const std::filesystem::path whole(path);
  folder_ = whole.parent_path().string();
  host_->name = whole.filename().string();
  host_->folder = ::open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (host_->folder < 0) {
    reason = std::strerror(errno);
    return false;
  }
  host_->file = ::openat(host_->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (host_->file >= 0) return true;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    reason = std::strerror(errno);
    return false;
  }
  // A unique temporary name, noted for the clean-up on signals while it exists.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = host_->name + ".part." + std::to_string(random() % 100000000);
    CleanupSignalsHeld held;
    const int fd = ::openat(host_->folder, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (!RegisterTemporaryPath(Joined(folder_, temporary).c_str())) {
      ::unlinkat(host_->folder, temporary.c_str(), 0);
      ::close(fd);
      reason = "too many temporary files";
      return false;
    }
    host_->file = fd;
    host_->temporary = temporary;
    return true;
  }
  reason = "no unique temporary name was free";
  return false;
}

bool PackOutput::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
  return WriteDescriptorAt(host_->file, offset, data, count);
}

PlaceOutcome PackOutput::Place(bool replace, std::string& reason) {
  Host& host = *host_;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(host.file, 0777 & ~mask) != 0) {
    reason = std::strerror(errno);
    return PlaceOutcome::Failed;
  }
  // The signals that clean up wait until the file has its name and every other name is gone.
  CleanupSignalsHeld held;
  // After a step that found the name taken (or could not look at it): what holds it.
  const auto refused = [&](int error) {
    const OutputKind now = host.Look(host.name);
    if (now == OutputKind::RegularFile) return PlaceOutcome::Exists;
    if (now == OutputKind::Absent || now == OutputKind::Failed) {
      reason = std::strerror(error);
      return PlaceOutcome::Failed;
    }
    return PlaceOutcome::NotRegular;
  };
  const OutputKind there = host.Look(host.name);
  if (there != OutputKind::Absent && there != OutputKind::RegularFile) return refused(errno);
  if (there == OutputKind::RegularFile && !replace) return PlaceOutcome::Exists;

  if (host.temporary.empty() && there == OutputKind::Absent) {
    return host.LinkNameless(host.name) ? PlaceOutcome::Placed : refused(errno);
  }
  if (host.temporary.empty()) {
    // A rename replaces in one step, but needs a name to move from: one of this run's own.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && host.temporary.empty(); ++attempt) {
      const std::string candidate = host.name + ".part." + std::to_string(random() % 100000000);
      if (host.LinkNameless(candidate)) {
        host.temporary = candidate;
        RegisterTemporaryPath(Joined(folder_, candidate).c_str());
      } else if (errno != EEXIST) {
        reason = std::strerror(errno);
        return PlaceOutcome::Failed;
      }
    }
    if (host.temporary.empty()) {
      reason = "no unique temporary name was free";
      return PlaceOutcome::Failed;
    }
  }
  const bool moved = there == OutputKind::Absent
                         ? host.MoveWithoutReplacing(host.name)
                         : ::renameat(host.folder, host.temporary.c_str(), host.folder, host.name.c_str()) == 0;
  if (!moved) {
    // The temporary name stays (and goes with this object), so that a later Place can move it.
    const int error = errno;
    if (error == EEXIST) return refused(error);
    reason = std::strerror(error);
    return PlaceOutcome::Failed;
  }
  ForgetTemporaryPath(Joined(folder_, host.temporary).c_str());
  host.temporary.clear();
  return PlaceOutcome::Placed;
}

}  // namespace kovessa::cli
