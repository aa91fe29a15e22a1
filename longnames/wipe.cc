/*
 * Overwrites a file in place, one pass per pattern, and removes it only when it could be opened
 * for every pass; also removes the rename list and program from a directory.
 */
#include "longnames/wipe.h"

#include <cstring>

#include "longnames/path_join.h"
#include "longnames/rename_list.h"

namespace kovessa {

int OverwriteAllPasses(FileSystem& fileSystem, const char* path, bool flushEachPass) {
  std::uint8_t buffer[WIPE_BUFFER_SIZE];
  for (int pass = 0; pass < WIPE_PASS_COUNT; ++pass) {
    std::memset(buffer, WIPE_PATTERNS[pass], sizeof buffer);
    auto file = fileSystem.Open(path, FileMode::WriteExisting);
    if (file == nullptr) {
      return 0;
    }
    std::uint64_t length = file->Size();
    file->Seek(0);
    for (std::uint64_t position = 0; position < length; position += WIPE_BUFFER_SIZE) {
      std::uint64_t remaining = length - position;
      // The last write is cut to what remains, so the file does not grow; an empty file gets no
      // write at all.
      file->Write(buffer, remaining < WIPE_BUFFER_SIZE ? static_cast<std::size_t>(remaining) : WIPE_BUFFER_SIZE);
    }
    if (flushEachPass) {
      file->Flush();
    }
    file->Close();
  }
  return 1;
}

int WipeFile(FileSystem& fileSystem, const char* path) {
  if (!OverwriteAllPasses(fileSystem, path, false)) {
    return 0;
  }
  fileSystem.Remove(path);
  return 1;
}

void RemoveRenameFiles(FileSystem& fileSystem, const char* targetDirectory) {
  // With an empty directory JoinPath would give bare names, and files in the current directory
  // would be removed.
  if (targetDirectory == nullptr || targetDirectory[0] == '\0') {
    return;
  }
  char path[PATH_BUFFER_SIZE];
  if (JoinPath(path, targetDirectory, RENAME_LIST_NAME)) {
    fileSystem.Remove(path);
  }
  if (JoinPath(path, targetDirectory, RENAME_PROGRAM_NAME)) {
    fileSystem.Remove(path);
  }
}

}  // namespace kovessa
