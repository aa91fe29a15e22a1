// Short names: every file is written under a name of at most eight bytes before the extension
// (and at most 14 bytes in all), chosen so that it can be created in the target directory, and
// recorded with its stored name in the rename list.
#pragma once

#include <cstddef>

#include "longnames/name_set.h"
#include "seams/file_system.h"

namespace kovessa {

constexpr std::size_t SHORT_NAME_SIZE = 15;  // at most 14 bytes and a zero

// How the search tests that a free candidate can be made in the target directory.
enum class CandidateProbe {
  CreateAndRemove,  // an empty file is made and removed again at once
  LookOnly,         // nothing is made: a name at which nothing lies counts as free (the file
                    // is then given the name in one step that fails if it was taken meanwhile)
};

struct ShortNameChoice {
  char name[SHORT_NAME_SIZE] = {};
  bool exists = false;    // a file of the name exists (accepted for bases that fit; asked about)
};

// The short name of the plain file name `storedName` in `targetDirectory`. Candidates in
// `avoid` (names of other files of the same container, and short names already given, in any
// case) count as taken, and so does anything at a candidate's path that is not a regular file:
// it is never opened. Without a choice the last candidate built stands.
ShortNameChoice ChooseShortName(FileSystem& fileSystem, const char* storedName, const char* targetDirectory,
                                const NameSet* avoid, CandidateProbe probe);

// The name without its extension: the bytes before the last "." at byte index 1 or more (the
// whole name when there is none), every blank (0x20) left out. `base` holds `baseSize` bytes;
// a longer base is cut to fit.
void GetBaseName(const char* name, char* base, std::size_t baseSize);

// The bytes after the last "." at byte index 1 or more, blanks included; empty when there is no
// such "." or when it is the last byte. `extension` holds `extensionSize` bytes.
void GetExtension(const char* name, char* extension, std::size_t extensionSize);

// Chooses the short name of the stored name held in `name`, appends the entry (short name,
// stored name, NAME_SHORT) to `list` at its current position, and replaces the content of
// `name` by the short name (at most 14 bytes and a zero; the buffer holds the stored name, so
// at least 16 bytes). Candidates are tested in `targetDirectory` through `fileSystem`: a
// name that exists is taken (numbered search) or accepted (names that already fit); otherwise
// it must be creatable. `name` is a plain file name of 1 to 255 bytes.
void AssignShortName(FileSystem& fileSystem, File* list, char* name, const char* targetDirectory);

}  // namespace kovessa
