// Small decorators over the seams, for the tool's needs.
#pragma once

#include <cstdint>

#include "cli/terminal.h"
#include "seams/block_source.h"
#include "seams/file_system.h"

namespace kovessa::cli {

// Forwards to another file system, except that a copy refusing an existing target is done as
// a move refusing one: the rename logic copies a file to its long name and then deletes the
// short one, and a move gives the same result without a second copy of the data.
class MovingFileSystem : public FileSystem {
 public:
  explicit MovingFileSystem(FileSystem& inner) : inner_(inner) {}
  std::unique_ptr<File> Open(const char* path, FileMode mode) override { return inner_.Open(path, mode); }
  int Remove(const char* path) override { return inner_.Remove(path); }
  int Exists(const char* path) override { return inner_.Exists(path); }
  int DirectoryExists(const char* path) override { return inner_.DirectoryExists(path); }
  int CopyNoReplace(const char* from, const char* to) override { return inner_.MoveNoReplace(from, to); }
  int MoveNoReplace(const char* from, const char* to) override { return inner_.MoveNoReplace(from, to); }
  int GetCurrentDirectory(char* buffer, std::size_t size) override { return inner_.GetCurrentDirectory(buffer, size); }
  int SetCurrentDirectory(const char* path) override { return inner_.SetCurrentDirectory(path); }

 private:
  FileSystem& inner_;
};

// Forwards to another block source and moves a progress line as blocks are opened: opening
// "BLOCKn" means the stream's bytes before n * BLOCK_SPAN are done, of `streamBytes` in all.
class ProgressBlockSource : public BlockSource {
 public:
  ProgressBlockSource(BlockSource& inner, std::uint64_t streamBytes, ProgressBar& bar)
      : inner_(inner), streamBytes_(streamBytes), bar_(bar) {}
  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override { inner_.Release(view); }

 private:
  BlockSource& inner_;
  std::uint64_t streamBytes_;
  ProgressBar& bar_;
};

}  // namespace kovessa::cli
