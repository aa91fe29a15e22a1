// Short names: every file is written under a name of at most eight bytes before the extension
// (and at most 14 bytes in all), chosen so that it can be created in the target directory, and
// recorded with its stored name in the rename list.
#pragma once

#include <cstddef>

#include "seams/file_system.h"

namespace kovessa {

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
