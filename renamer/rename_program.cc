// Map: command line - wipe - rename mode of one entry - delete mode of one entry - the run.
#include "renamer/rename_program.h"

#include <cstring>

#include "longnames/rename_list.h"
#include "longnames/wipe.h"

namespace kovessa {

namespace {

constexpr const char* DELETE_SUFFIX = " -d";
constexpr std::size_t DELETE_SUFFIX_LENGTH = 3;

int HoldsRenameList(FileSystem& fileSystem, const char* directory) {
  char path[PATH_BUFFER_SIZE];
  return fileSystem.DirectoryExists(directory) && JoinPath(path, directory, RENAME_LIST_NAME) &&
         fileSystem.Exists(path);
}

// The file lies under its short name; it gets its long name unless that path is the same or
// the long name is taken. The file is renamed within its directory, never copied: a copy would
// leave the whole plaintext behind under the short name, where the wipe at exit never looks.
// The list records where the file now lies.
void RenameEntryFile(FileSystem& fileSystem, RenameReports& reports, RenameList& list, const RenameEntry& entry,
                     const char* shortPath, const char* longPath) {
  if (shortPath[0] != '\0' && std::strcmp(shortPath, longPath) == 0) {
    RewriteNameState(list, NAME_SAME);
    reports.AddFile(entry.shortName);
    return;
  }
  if (shortPath[0] != '\0' && longPath[0] != '\0' && fileSystem.MoveNoReplace(shortPath, longPath)) {
    RewriteNameState(list, NAME_LONG);
    reports.AddFile(entry.longName);
    return;
  }
  RewriteNameState(list, NAME_SHORT);
  reports.FileNameConflict(entry.shortName);
}

// What delete mode does with each listed file: `visit` is called with its path and `context`.
struct ListedFileVisitor {
  void (*visit)(void* context, const char* path);
  void* context;
};

// Files that kept their short name (after a conflict, or because the rename mode never ran or
// stopped early) are wiped under that name too: every written file is to go.
void DeleteEntryFile(const RenameEntry& entry, const char* shortPath, const char* longPath,
                     const ListedFileVisitor& visitor) {
  const char* path = nullptr;
  const char* name = nullptr;
  if (entry.nameState == NAME_SAME || entry.nameState == NAME_SHORT) {
    path = shortPath;
    name = entry.shortName;
  } else if (entry.nameState == NAME_LONG) {
    path = longPath;
    name = entry.longName;
  }
  // The list and the program themselves are never wiped, whatever a damaged list says.
  if (path != nullptr && path[0] != '\0' && !IsReservedName(name)) {
    visitor.visit(visitor.context, path);
  }
}

// Walks the list in `directory`: rename mode when `reports` is given, else delete mode with
// `visitor`.
int WalkRenameList(FileSystem& fileSystem, const char* directory, RenameReports* reports,
                   const ListedFileVisitor* visitor) {
  char listPath[PATH_BUFFER_SIZE];
  if (!JoinPath(listPath, directory, RENAME_LIST_NAME)) {
    return 0;
  }
  auto file = fileSystem.Open(listPath, FileMode::ReadWriteExisting);
  if (file == nullptr) {
    return 0;
  }
  RenameList list;
  if (!BeginRenameList(list, *file)) {
    return 0;
  }
  if (reports != nullptr) {
    reports->Reset();
  }
  RenameEntry entry;
  while (ReadNextRenameEntry(list, entry)) {
    // A path that would not fit stays empty: such a file cannot be renamed or wiped.
    char shortPath[PATH_BUFFER_SIZE];
    char longPath[PATH_BUFFER_SIZE];
    JoinPath(shortPath, directory, entry.shortName);
    JoinPath(longPath, directory, entry.longName);
    if (reports == nullptr) {
      DeleteEntryFile(entry, shortPath, longPath, *visitor);
    } else {
      RenameEntryFile(fileSystem, *reports, list, entry, shortPath, longPath);
    }
  }
  file->Close();
  if (list.damaged) {
    return 0;
  }
  if (reports != nullptr) {
    reports->Done();
  }
  return 1;
}

struct Wiping {
  FileSystem* fileSystem;
};

void WipeVisited(void* context, const char* path) {
  RenamerWipeFile(*static_cast<Wiping*>(context)->fileSystem, path);
}

}  // namespace

int ParseRenameCommandLine(FileSystem& fileSystem, const char* commandLine, RenameCommand& command) {
  command = RenameCommand{};
  std::size_t length = std::strlen(commandLine);
  if (length >= PATH_BUFFER_SIZE) {
    return 0;
  }
  std::memcpy(command.directory, commandLine, length + 1);
  if (length < DELETE_SUFFIX_LENGTH ||
      std::strcmp(commandLine + length - DELETE_SUFFIX_LENGTH, DELETE_SUFFIX) != 0) {
    return 1;
  }
  char withoutSuffix[PATH_BUFFER_SIZE];
  std::memcpy(withoutSuffix, commandLine, length - DELETE_SUFFIX_LENGTH);
  withoutSuffix[length - DELETE_SUFFIX_LENGTH] = '\0';
  if (HoldsRenameList(fileSystem, withoutSuffix) && !HoldsRenameList(fileSystem, commandLine)) {
    std::memcpy(command.directory, withoutSuffix, length - DELETE_SUFFIX_LENGTH + 1);
    command.deleteMode = 1;
  }
  return 1;
}

int RenamerWipeFile(FileSystem& fileSystem, const char* path) {
  if (!OverwriteAllPasses(fileSystem, path, true)) {
    return 0;
  }
  return fileSystem.Remove(path);
}

int VisitListedFiles(FileSystem& fileSystem, const char* directory, void (*visit)(void* context, const char* path),
                     void* context) {
  const ListedFileVisitor visitor{visit, context};
  return WalkRenameList(fileSystem, directory, nullptr, &visitor);
}

int RunRenameProgram(FileSystem& fileSystem, RenameReports& reports, const char* commandLine) {
  RenameCommand command;
  if (!ParseRenameCommandLine(fileSystem, commandLine, command)) {
    return 0;
  }
  if (command.deleteMode) {
    Wiping wiping{&fileSystem};
    return VisitListedFiles(fileSystem, command.directory, WipeVisited, &wiping);
  }
  return WalkRenameList(fileSystem, command.directory, &reports, nullptr);
}

}  // namespace kovessa
