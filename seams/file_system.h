// The file seam: every file operation of the core goes through it.
//
// Paths are zero-terminated code page 932 byte strings, as the container and the rename list
// hold them, joined with "\" like Windows paths; a path without a drive or leading "\" is
// relative to the seam's current directory. Implementations convert at this boundary (UTF-16
// "W" calls on Windows, UTF-8 on POSIX) and never take a 0x5C trail byte of a two-byte character
// for a separator.
//
// Outputs appear whole or not at all: a file is made without a name in its target directory
// (CreateTemporary) and only given its name once complete (Commit), which never replaces a name
// that appeared meanwhile unless asked to. Nothing is removed that this file system did not make.
// Nothing is ever opened through a symbolic link, nor as a FIFO, device or socket: such names
// count as "other" and are left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kovessa {

class File {
 public:
  virtual ~File() = default;
  // Reads up to `count` bytes at the current position; returns the number read (0 at the end
  // or on error).
  virtual std::size_t Read(std::uint8_t* destination, std::size_t count) = 0;
  // Writes at the current position; returns the number written (fewer on a full disk).
  virtual std::size_t Write(const std::uint8_t* source, std::size_t count) = 0;
  // Moves the position to `offset` from the start; returns 1, or 0 on failure.
  virtual int Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t Position() = 0;
  // The file's current length in bytes.
  virtual std::uint64_t Size() = 0;
  // Pushes written data to the storage device; returns 1, or 0 on failure.
  virtual int Flush() = 0;
  // Closes the file; returns 1, or 0 when data could not be written. Destruction closes too.
  virtual int Close() = 0;
};

enum class FileMode {
  Read,               // existing file, reading
  CreateWrite,        // create or truncate, writing
  CreateReadWrite,    // create or truncate, reading and writing
  ReadWriteExisting,  // existing file, reading and writing, no truncation
  WriteExisting,      // existing file, writing, no truncation
  CreateNew,          // new file only, writing; fails when anything exists at the path
};

// What lies at a path. A link is never followed: a link (to anything), a FIFO, a device or a
// socket is Other. Protected is a file the seam was told never to replace (the input being read).
enum class EntryKind { None, File, Directory, Other, Protected };

// Why the last failed operation of this file system (on this thread) failed.
enum class FileError {
  None,
  NotFound,
  Exists,       // something lies at the name already
  NotRegular,   // a link, FIFO, device, socket or directory is in the way
  NameTooLong,  // the name is longer than the file system takes
  BadName,      // the file system cannot hold this name
  NoSpace,      // the disk is full (of data, or of the entries that files need)
  TooLarge,     // the file would pass a size limit
  TooManyOpen,  // the process or the system has too many files open
  Denied,       // no permission, or a read-only medium
  Protected,    // the name is that of the input being read
  Other,
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `path`; a null result means the open failed.
  virtual std::unique_ptr<File> Open(const char* path, FileMode mode) = 0;
  // Removes a file; returns 1 on success.
  virtual int Remove(const char* path) = 0;
  // 1 when a file (not a directory) exists at `path`.
  virtual int Exists(const char* path) = 0;
  // 1 when a directory exists at `path`.
  virtual int DirectoryExists(const char* path) = 0;
  // Copies `from` to `to`, refusing when `to` exists; returns 1 on success.
  virtual int CopyNoReplace(const char* from, const char* to) = 0;
  // Moves `from` to `to`, refusing when `to` exists; returns 1 on success. Implementations may
  // copy and remove where the file system cannot rename without replacing.
  virtual int MoveNoReplace(const char* from, const char* to) = 0;
  // The current directory, zero-terminated, into `buffer` of `size` bytes; returns 1, or 0 when
  // it does not fit.
  virtual int GetCurrentDirectory(char* buffer, std::size_t size) = 0;
  // Changes the current directory; returns 1 on success.
  virtual int SetCurrentDirectory(const char* path) = 0;

  // What lies at `path`, without following a link at its last name.
  virtual EntryKind Inspect(const char* path) = 0;
  // Creates a new file in `directory`, open for reading and writing, readable and writable by
  // its owner only, that has no name there until Commit gives it one. Destroyed uncommitted, it
  // leaves nothing. Where the file system can make nameless files nothing of it remains however
  // the process ends; elsewhere it lies under a unique temporary name, removed (once checked to
  // be this file still) when it is destroyed or the process is ended by a signal.
  virtual std::unique_ptr<File> CreateTemporary(const char* directory) = 0;
  // Gives `file`, a complete file from this file system's CreateTemporary, the name `target` in
  // one step, with the mode any new file gets (closing a temporary reports its write errors but
  // keeps it for the commit). With Replace::No it fails (Exists) when anything lies at the name;
  // with Replace::Yes a file or link there is replaced (a link itself, never written through), a
  // directory or a Protected file never. On success what lies at `target` is this file. The
  // caller still destroys `file`; a file committed once cannot be committed again.
  enum class Replace { No, Yes };
  virtual int Commit(File& file, const char* target, Replace replace) = 0;
  // A file for reading and writing that has no name on disk (or loses it at once), so that
  // nothing of it remains once it is closed, whatever ends the process. In `directory`.
  virtual std::unique_ptr<File> CreateScratch(const char* directory) = 0;
  // Why the last operation that failed on this thread failed.
  virtual FileError LastError() = 0;
};

}  // namespace kovessa
