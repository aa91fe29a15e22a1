// An in-memory file system for tests, with fault injection in the manner of a test VFS: a
// countdown that fails the Nth write once or from then on (a full disk), a size limit per file,
// a limit on the length of names, creates refused everywhere, for one path or inside one
// directory, read-only directories, files that vanish after their Nth open, planted links and
// FIFOs (which nothing opens), protected files (the input being read), a limit on the entries a
// directory tree holds (inodes) and on the temporaries open at once (descriptors), a second
// actor that puts a file at a name just before a commit, and a log of every operation so tests
// can check the exact calls. Temporary files have no name in the tree until committed; those
// not yet committed or dropped are listed.
//
// Paths are resolved like Windows paths (drive letters, "\" or "/", "." and ".."); the root of
// every drive exists. Names compare byte for byte unless the file system is made to ignore
// case, as Windows does (ASCII letters only, never the second byte of a two-byte character).
// An open file keeps its data when the file is removed or vanishes, as on POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "text/cp932_path.h"
#include "seams/file_system.h"

namespace kovessa {

class TestFileSystem : public FileSystem {
 public:
  explicit TestFileSystem(bool ignoreCase = false);

  // The tree. AddDirectory and AddFile make missing parent directories.
  void AddDirectory(const char* path);
  void AddFile(const char* path, const std::string& bytes);
  // Something that is no regular file: a link (to anything) or a FIFO. It is never opened;
  // Commit replaces it, as rename() replaces a link.
  void AddSpecial(const char* path);
  // The file may never be replaced (Inspect says Protected, Commit refuses).
  void Protect(const char* path);
  // 1 when what lies at `path` is a special entry.
  int IsSpecial(const char* path) const;
  // The file's bytes into `bytes`; 1, or 0 when there is no such file.
  int ReadFile(const char* path, std::string& bytes) const;
  // The file's bytes, or "" when there is none.
  std::string Contents(const char* path) const;
  // Every file's full path as it was created, in path order.
  std::vector<std::string> Files() const;
  // How many File objects are open now.
  int OpenFileCount() const { return openFiles_; }

  // Faults. Writes are counted (File::Write calls, from 1) from the call that sets the fault.
  // The failing write writes only `partialBytes` bytes (capped at its count).
  void FailWrite(int nth, bool fromThenOn = false, std::size_t partialBytes = 0);
  void RefuseAllCreates(bool refuse = true) { refuseAllCreates_ = refuse; }
  void RefuseCreate(const char* path);
  void RefuseCreatesIn(const char* directory);
  // Inside the directory files cannot be created, opened for writing or removed.
  void MakeReadOnly(const char* directory);
  // The file exists but cannot be opened for reading (as a file without read permission).
  void MakeUnreadable(const char* path);
  // The file disappears from the tree right after its Nth successful open (from 1).
  void VanishAfterOpen(const char* path, int nthOpen);
  void RefuseScratch(bool refuse = true) { refuseScratch_ = refuse; }
  // Paths with a name that is not valid code page 932 fail with BadName, as the real seams fail
  // them (they cannot convert it); by default any bytes make a name.
  void RefuseUnconvertibleNames(bool refuse = true) { refuseUnconvertible_ = refuse; }
  // No file grows past `bytes` (as under a size limit): the write stops there, TooLarge.
  void LimitFileSize(std::size_t bytes) { fileSizeLimit_ = bytes; }
  // Names (the last part of a path) longer than `bytes` cannot be created: NameTooLong.
  void LimitNameLength(std::size_t bytes) { nameLengthLimit_ = bytes; }
  // At most `count` files (in the tree and temporaries alive) at once, as a file system with
  // that many inodes: a temporary beyond that fails with NoSpace. 0: no limit.
  void LimitEntries(int count) { entryLimit_ = count; }
  // At most `count` temporaries alive at once, as a process with that many descriptors: one
  // beyond that fails with TooManyOpen. 0: no limit.
  void LimitOpenTemporaries(int count) { openTemporaryLimit_ = count; }
  // A commit fails with NoSpace while more than `count` temporaries are alive (as naming a file
  // needs room in its directory that files made at once have taken). 0: never.
  void LimitCommitsWhileOpen(int count) { commitOpenLimit_ = count; }
  // Just before the next commit onto `path`, another process puts a file holding `bytes` there.
  void AppearBeforeCommit(const char* path, const std::string& bytes);

  // Temporary files not committed or dropped yet, in creation order.
  std::vector<std::string> PendingTemporaries() const { return pending_; }
  // Scratch files open now.
  int OpenScratchCount() const { return openScratch_; }

  // The log: "open MODE PATH" ("... failed" when refused), "read PATH COUNT", "write PATH
  // COUNT" (the count written), "seek PATH OFFSET", "flush PATH", "close PATH", "remove PATH",
  // "copy FROM TO", "move FROM TO", "inspect PATH", "temporary PATH", "commit FROM TO" (or
  // "replace FROM TO"), "drop PATH" (a temporary destroyed uncommitted), "scratch DIRECTORY"
  // (with " failed" when refused). Paths are full and resolved; temporary files are called
  // "~t1", "~t2", ... in their directory, though no such name exists in the tree.
  const std::vector<std::string>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

  std::unique_ptr<File> Open(const char* path, FileMode mode) override;
  int Remove(const char* path) override;
  int Exists(const char* path) override;
  int DirectoryExists(const char* path) override;
  int CopyNoReplace(const char* from, const char* to) override;
  int MoveNoReplace(const char* from, const char* to) override;
  int GetCurrentDirectory(char* buffer, std::size_t size) override;
  int SetCurrentDirectory(const char* path) override;
  EntryKind Inspect(const char* path) override;
  std::unique_ptr<File> CreateTemporary(const char* directory) override;
  int Commit(File& file, const char* target, Replace replace) override;
  std::unique_ptr<File> CreateScratch(const char* directory) override;
  FileError LastError() override { return lastError_; }

 private:
  friend class TestFile;
  struct Node {
    bool directory = false;
    std::string path;  // as created
    std::shared_ptr<std::string> data;
    bool special = false;
  };
  struct Resolved {
    std::string path;   // full path as written
    std::string key;    // the same, folded when case is ignored
    std::string parentKey;
    bool isRoot = false;
    bool usable = true;  // no name is refused as unconvertible
  };

  Resolved Resolve(const char* path) const;
  const Node* Find(const Resolved& resolved) const;
  bool IsDirectoryKey(const std::string& key) const;
  bool MayCreate(const Resolved& resolved) const;
  bool IsReadOnly(const std::string& directoryKey) const { return readOnly_.count(directoryKey) != 0; }
  std::size_t WriteAllowance(std::size_t count, std::uint64_t position);
  int Fail(FileError error) {
    lastError_ = error;
    return 0;
  }
  bool NameTooLong(const Resolved& resolved) const;
  // Fails with BadName, noting `entry`, when `resolved` holds a name refused as unconvertible.
  // True when it did.
  bool RefusedUnusable(const Resolved& resolved, const std::string& entry);
  // Why a file cannot be made at `resolved` when MayCreate refuses it: no such directory, or
  // not allowed there.
  FileError CreateRefusal(const Resolved& resolved) const;
  // Why copying or moving `source` (null: missing) to `target` is refused.
  FileError CopyRefusal(const Node* source, const Resolved& target) const;
  void Forget(const std::string& path);
  int EntryCount() const;
  void Note(const std::string& entry) { log_.push_back(entry); }

  bool ignoreCase_;
  Cp932Path current_;
  std::map<std::string, Node> nodes_;
  std::vector<std::string> log_;
  int openFiles_ = 0;

  int writesSeen_ = 0;
  int failWrite_ = 0;
  bool failFromThenOn_ = false;
  std::size_t partialBytes_ = 0;
  bool refuseAllCreates_ = false;
  std::set<std::string> refusedPaths_;
  std::set<std::string> refusedDirectories_;
  std::set<std::string> readOnly_;
  std::set<std::string> unreadable_;
  std::map<std::string, int> vanishAfter_;  // key -> opens left
  std::set<std::string> protected_;
  std::size_t fileSizeLimit_ = 0;    // 0: none
  std::size_t nameLengthLimit_ = 0;  // 0: none
  int entryLimit_ = 0;
  int openTemporaryLimit_ = 0;
  int commitOpenLimit_ = 0;
  std::map<std::string, std::string> appearing_;  // key -> bytes
  std::vector<std::string> pending_;
  int temporaryCounter_ = 0;
  int openScratch_ = 0;
  bool refuseScratch_ = false;
  bool refuseUnconvertible_ = false;
  FileError lastError_ = FileError::None;
};

}  // namespace kovessa
