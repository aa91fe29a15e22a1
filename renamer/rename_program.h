// The rename program's logic: gives each file of the rename list its long name (rename mode),
// or overwrites and deletes the listed files (delete mode). It keeps no state of its own
// between runs apart from the nameState bytes in the list.
#pragma once

#include "longnames/path_join.h"
#include "seams/file_system.h"
#include "seams/user_seam.h"

namespace kovessa {

struct RenameCommand {
  char directory[PATH_BUFFER_SIZE] = {};
  int deleteMode = 0;
};

// Reads the command line: the target directory (rename mode), or the target directory and
// " -d" (delete mode). The directory text is used unchanged, blanks included. A directory whose
// own name ends in " -d" cannot be told from delete mode by the text alone, so the file system
// decides: delete mode only when the text before " -d" names a directory holding the rename
// list and the whole text does not. Otherwise rename mode on the whole text, which of the two
// readings is the harmless one. Returns 1, or 0 when the directory does not fit 259 bytes.
int ParseRenameCommandLine(FileSystem& fileSystem, const char* commandLine, RenameCommand& command);

// The rename program's wipe: the seven passes with a flush to the device before each close,
// then the file is removed. Returns the removal's result, or 0 when an open failed (the file
// is then not removed).
int RenamerWipeFile(FileSystem& fileSystem, const char* path);

// Calls `visit` with `context` and the path of every file of the rename list in `directory`,
// under the name its nameState gives (the short name for NAME_SAME and NAME_SHORT, the long
// name for NAME_LONG): the files delete mode wipes. The list and the rename program themselves
// are never among them. Returns 1 when the list was read to its last counted entry, 0 when
// there was none or it stopped at a damaged entry.
int VisitListedFiles(FileSystem& fileSystem, const char* directory, void (*visit)(void* context, const char* path),
                     void* context);

// Runs the rename program on `commandLine`. Rename mode reports Reset, one AddFile or
// FileNameConflict per entry, and Done when every entry was read; delete mode reports nothing.
// Returns 1 when the list was read to its last counted entry, 0 when there was no list or the
// run stopped at a damaged entry. (The program's exit code is 0 either way.)
int RunRenameProgram(FileSystem& fileSystem, RenameReports& reports, const char* commandLine);

}  // namespace kovessa
