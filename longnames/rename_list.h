// The rename list "InFile.dat": the pairs of short name and stored name of one extraction, and
// under which of the two names each file now lies.
//
// Layout, little-endian, no header beyond the count and no terminator:
//   entryCount   2 bytes, the number of entries that follow (bytes after them are ignored)
//   entries      shortLength (1 byte), shortName, longLength (1 byte), longName, nameState (1 byte)
//
// The list handle is a File* that is null when the list could not be opened; every operation
// then does nothing. Writes go straight to the file at its current position.
//
// Reader contract: never reads outside its own buffers; stops with a clear result on the first
// damaged entry or short read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seams/file_system.h"

namespace kovessa {

constexpr const char* RENAME_LIST_NAME = "InFile.dat";
constexpr const char* RENAME_PROGRAM_NAME = "stolname.exe";

// nameState values.
constexpr std::uint8_t NAME_SHORT = 0;  // the file lies under its short name
constexpr std::uint8_t NAME_SAME = 1;   // short and long path are the same
constexpr std::uint8_t NAME_LONG = 2;   // the file was copied to its long name

constexpr std::size_t MAX_SHORT_NAME_LENGTH = 14;

// 1 when `name` would stand for the rename list or the rename program in any letter case
// (trailing blanks and dots do not count, as Windows drops them when it opens a file).
int IsReservedName(const char* name);
constexpr std::size_t MAX_LONG_NAME_LENGTH = 255;

// Writes `value` as two bytes, low byte first.
void WriteRenameCount(File* list, std::uint16_t value);

// Writes one byte holding the text's length modulo 256, then that many bytes of the text.
void WriteCountedString(File* list, const char* text);

// Removes the entry written last: lowers entryCount by one and moves the position back to the
// first byte of that entry, so the next entry overwrites it. Changes nothing when entryCount is
// below 1 or when the entries before the position cannot be walked.
void DropLastRenameEntry(File* list);

struct RenameEntry {
  std::uint8_t shortLength = 0;
  char shortName[MAX_SHORT_NAME_LENGTH + 1] = {};
  std::uint8_t longLength = 0;
  char longName[MAX_LONG_NAME_LENGTH + 1] = {};
  std::uint8_t nameState = NAME_SHORT;
};

// A list being read, entry by entry, from its start.
struct RenameList {
  File* file = nullptr;
  std::uint16_t entryCount = 0;
  std::uint16_t entriesRead = 0;
  bool damaged = false;  // reading stopped before entryCount entries
};

// 1 when `length` bytes of `name` are a bare file name: whole code page 932 text, no zero byte,
// no "\" (outside a two-byte character), "/" or ":", and neither "." nor "..". Names of any
// other form would lead outside the list's directory and count as damage.
int IsPlainFileName(const char* name, std::size_t length);

// Reads entryCount from the file's current position (the list's start). Returns 1, or 0 when
// fewer than two bytes could be read.
int BeginRenameList(RenameList& list, File& file);

// Reads the next entry. Returns 1 with `entry` filled; 0 when entryCount entries have been
// read, or when the entry is damaged (short length outside 1..14, long length 0, a name that is
// not a plain file name) or a read comes up short; `damaged` then tells the two apart. After
// an entry the position is at the start of the next one.
int ReadNextRenameEntry(RenameList& list, RenameEntry& entry);

// Rewrites the nameState byte of the entry read last; the position stays at the next entry.
// Returns 1, or 0 when the byte could not be written.
int RewriteNameState(RenameList& list, std::uint8_t nameState);

}  // namespace kovessa
