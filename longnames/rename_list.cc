/*
 * Writes, reads and edits the list through the File's current position, which carries the state
 * from call to call. The count is written apart from the entries, so dropping an entry has to
 * change both. Reading begins with BeginRenameList, then ReadNextRenameEntry takes the entries in
 * order, and RewriteNameState patches the one just read.
 */
#include "longnames/rename_list.h"

#include <cstring>

#include "longnames/path_join.h"

namespace kovessa {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so `lowerName` must already be in small letters.
int EqualsIgnoringCase(const char* text, std::size_t length, const char* lowerName) {
  if (std::strlen(lowerName) != length) {
    return 0;
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (FoldAscii(text[i]) != lowerName[i]) {
      return 0;
    }
  }
  return 1;
}

int ReadByte(File& file, std::uint8_t& byte) { return file.Read(&byte, 1) == 1; }

int ReadBytes(File& file, char* destination, std::size_t count) {
  return file.Read(reinterpret_cast<std::uint8_t*>(destination), count) == count;
}

}  // namespace

int IsReservedName(const char* name) {
  std::size_t length = std::strlen(name);
  while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '.')) {
    --length;
  }
  return EqualsIgnoringCase(name, length, "infile.dat") || EqualsIgnoringCase(name, length, "stolname.exe");
}

void WriteRenameCount(File* list, std::uint16_t value) {
  if (list == nullptr) {
    return;
  }
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
  list->Write(bytes, 2);
}

void WriteCountedString(File* list, const char* text) {
  if (list == nullptr) {
    return;
  }
  // The reduced length governs both writes, so the entry can still be walked: 300 bytes give 44
  // and the first 44 bytes.
  std::uint8_t length = static_cast<std::uint8_t>(std::strlen(text) & 0xFF);
  list->Write(&length, 1);
  list->Write(reinterpret_cast<const std::uint8_t*>(text), length);
}

void DropLastRenameEntry(File* list) {
  if (list == nullptr) {
    return;
  }
  std::uint64_t end = list->Position();
  std::uint8_t countBytes[2];
  if (!list->Seek(0) || list->Read(countBytes, 2) != 2) {
    list->Seek(end);
    return;
  }
  auto count = static_cast<std::int16_t>(static_cast<std::uint16_t>(countBytes[0] | (countBytes[1] << 8)));
  // Find the entry that ends at `end` before anything is changed, so that a list which cannot
  // be walked stays as it is and the next entry is appended at the old position.
  std::uint64_t start = 2;
  bool found = false;
  while (count >= 1 && start < end) {
    std::uint8_t shortLength = 0;
    std::uint8_t longLength = 0;
    if (!ReadByte(*list, shortLength) || !list->Seek(start + 1 + shortLength) || !ReadByte(*list, longLength)) {
      break;
    }
    // Two length bytes, both names and the state byte: start 2 with lengths 8 and 12 gives 2 + 1 +
    // 8 + 1 + 12 + 1 = 25. Passing `end` without meeting it means that no entry stops there.
    std::uint64_t next = start + 1 + shortLength + 1 + longLength + 1;
    if (next == end) {
      found = true;
      break;
    }
    if (next > end || !list->Seek(next)) {
      break;
    }
    start = next;
  }
  if (!found) {
    list->Seek(end);
    return;
  }
  // Seeking to `start` comes last, because writing the count leaves the position at 2.
  list->Seek(0);
  WriteRenameCount(list, static_cast<std::uint16_t>(count - 1));
  list->Seek(start);
}

int IsPlainFileName(const char* name, std::size_t length) {
  if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.') ||
      !IsCp932Text(name, length)) {
    return 0;
  }
  // IsCp932Text has passed, so each lead byte has its second byte within `length`, and the step
  // below hides no real separator.
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t byte = static_cast<std::uint8_t>(name[i]);
    if (byte == 0 || byte == '\\' || byte == '/' || byte == ':') {
      return 0;
    }
    if (IsCp932LeadByte(byte)) {
      ++i;
    }
  }
  return 1;
}

int BeginRenameList(RenameList& list, File& file) {
  list = RenameList{};
  list.file = &file;
  std::uint8_t bytes[2];
  if (file.Read(bytes, 2) != 2) {
    list.damaged = true;
    return 0;
  }
  list.entryCount = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  return 1;
}

int ReadNextRenameEntry(RenameList& list, RenameEntry& entry) {
  if (list.file == nullptr || list.damaged || list.entriesRead >= list.entryCount) {
    return 0;
  }
  File& file = *list.file;
  entry = RenameEntry{};
  // The order matters: the short length is checked before it sizes a read into shortName, and any
  // one-byte length fits longName. The entry was zeroed above, so both names end in a zero.
  bool good = ReadByte(file, entry.shortLength) && entry.shortLength >= 1 &&
              entry.shortLength <= MAX_SHORT_NAME_LENGTH && ReadBytes(file, entry.shortName, entry.shortLength) &&
              ReadByte(file, entry.longLength) && entry.longLength >= 1 &&
              ReadBytes(file, entry.longName, entry.longLength) && ReadByte(file, entry.nameState) &&
              IsPlainFileName(entry.shortName, entry.shortLength) &&
              IsPlainFileName(entry.longName, entry.longLength);
  if (!good) {
    list.damaged = true;
    return 0;
  }
  ++list.entriesRead;
  return 1;
}

int RewriteNameState(RenameList& list, std::uint8_t nameState) {
  if (list.file == nullptr) {
    return 0;
  }
  File& file = *list.file;
  std::uint64_t next = file.Position();
  // The state byte is the last of its entry, so it lies just before the position, and writing it
  // brings the position back. This holds only after a successful ReadNextRenameEntry; straight
  // after BeginRenameList that byte belongs to the count.
  if (next == 0 || !file.Seek(next - 1)) {
    return 0;
  }
  return file.Write(&nameState, 1) == 1;
}

}  // namespace kovessa
