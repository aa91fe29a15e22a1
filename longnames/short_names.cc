// Map: base and extension - the candidate tests - the numbered search for long bases - the
// shortening search for bases that fit - AssignShortName.
#include "longnames/short_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "longnames/path_join.h"
#include "longnames/rename_list.h"

namespace kovessa {

namespace {

constexpr std::size_t MAX_BASE_LENGTH = 8;
constexpr std::size_t CANDIDATE_SIZE = SHORT_NAME_SIZE;

// Index of the last "." at index 1 or more, or -1.
long FindExtensionDot(const char* name) {
  for (long i = static_cast<long>(std::strlen(name)) - 1; i >= 1; --i) {
    if (name[i] == '.') {
      return i;
    }
  }
  return -1;
}

// Candidate = `stem` and, when the extension is not empty, "." and as much of the extension as
// keeps the candidate within 14 bytes, cut between characters. Stems are at most 9 bytes, so at
// least four bytes of any extension survive; an extension of up to five bytes always stays
// whole. Short names thus always fit the rename program's limit of 14 bytes.
void BuildCandidate(char* candidate, const char* stem, std::size_t stemLength, const char* extension) {
  std::memset(candidate, 0, CANDIDATE_SIZE);
  std::memcpy(candidate, stem, stemLength);
  std::size_t length = stemLength;
  if (extension[0] == '\0') {
    return;
  }
  candidate[length++] = '.';
  for (std::size_t i = 0; extension[i] != '\0';) {
    std::size_t characterLength =
        (IsCp932LeadByte(static_cast<std::uint8_t>(extension[i])) && extension[i + 1] != '\0') ? 2 : 1;
    if (length + characterLength > MAX_SHORT_NAME_LENGTH) {
      break;
    }
    std::memcpy(candidate + length, extension + i, characterLength);
    length += characterLength;
    i += characterLength;
  }
}

enum class Candidate { Taken, Free, Refused };

// What the search needs to know for its tests, and what a Free answer left behind.
struct Search {
  FileSystem& fileSystem;
  const char* targetDirectory;
  const NameSet* avoid;
  CandidateProbe probe;
  bool exists = false;
};

// The creation test under the search's probe. The file must be new, so that a file which exists
// but cannot be read is never emptied.
int CandidateCreatable(Search& search, const char* path) {
  switch (search.probe) {
    case CandidateProbe::LookOnly:
      return 1;
    case CandidateProbe::CreateAndRemove:
      break;
  }
  auto file = search.fileSystem.Open(path, FileMode::CreateNew);
  if (file == nullptr) {
    return 0;
  }
  file->Close();
  file.reset();
  search.fileSystem.Remove(path);
  return 1;
}

// Taken: a file of that name exists, or the name belongs to another file of the container.
// Free: it can be created. Refused: neither, or the name is reserved or its path would not fit;
// reserved names count as taken in the numbered search, which then simply goes on with the next
// number. Links, FIFOs, devices and directories are never opened: Refused.
Candidate TestCandidate(Search& search, const char* candidate) {
  char path[PATH_BUFFER_SIZE];
  if (IsReservedName(candidate) || !JoinPath(path, search.targetDirectory, candidate)) {
    return Candidate::Refused;
  }
  if (search.avoid != nullptr && search.avoid->Contains(candidate)) {
    search.exists = false;
    return Candidate::Taken;
  }
  switch (search.fileSystem.Inspect(path)) {
    case EntryKind::File:
      search.exists = true;
      return Candidate::Taken;
    case EntryKind::None:
      break;
    default:
      return Candidate::Refused;
  }
  search.exists = false;
  return CandidateCreatable(search, path) ? Candidate::Free : Candidate::Refused;
}

// Bases of more than eight bytes: a prefix of 7 - d bytes (6 - d from n = 10 on) and a number
// n, over d = 0..4 and n = 0..99. A refused creation shortens the prefix for the numbers that
// follow. Without a choice the last candidate built stands.
void NumberedSearch(Search& search, char* base, const char* extension, char* candidate) {
  for (int d = 0; d < 5; ++d) {
    for (int n = 0; n < 100; ++n) {
      for (std::size_t i = 1; i <= 7 && base[i] != '\0'; ++i) {
        if (base[i] == '.') {
          base[i] = '_';
        }
      }
      int prefix = (n < 10 ? 7 : 6) - d;
      if (static_cast<std::uint8_t>(base[prefix - 1]) >= 0x80) {
        --prefix;
      }
      // A prefix that still ends inside a two-byte character names no file on any host.
      prefix = static_cast<int>(Cp932PrefixLength(base, static_cast<std::size_t>(prefix)));
      char stem[16];
      std::memcpy(stem, base, static_cast<std::size_t>(prefix));
      int digits = std::snprintf(stem + prefix, sizeof stem - static_cast<std::size_t>(prefix), "%d", n);
      BuildCandidate(candidate, stem, static_cast<std::size_t>(prefix + digits), extension);
      Candidate result = TestCandidate(search, candidate);
      if (result == Candidate::Free) {
        return;
      }
      if (result == Candidate::Refused && !IsReservedName(candidate) && d < 4) {
        ++d;
      }
    }
  }
  search.exists = false;
}

// Bases of at most eight bytes: the base cut by k bytes, with a "1" once it is cut. An existing
// file of the name is accepted (the overwrite question follows), unless the name belongs to
// another file of the container. Without a choice the last candidate built stands.
void ShorteningSearch(Search& search, const char* base, const char* extension, char* candidate) {
  std::size_t length = std::strlen(base);
  for (std::size_t k = 0; k < length; ++k) {
    char stem[MAX_BASE_LENGTH + 2];
    // Cut between characters: half a two-byte character names no file on any host.
    std::size_t stemLength = Cp932PrefixLength(base, length - k);
    std::memcpy(stem, base, stemLength);
    if (k > 0) {
      stem[stemLength++] = '1';
    }
    BuildCandidate(candidate, stem, stemLength, extension);
    const Candidate result = TestCandidate(search, candidate);
    if (result == Candidate::Free || (result == Candidate::Taken && search.exists)) {
      return;
    }
  }
  search.exists = false;
}

}  // namespace

void GetBaseName(const char* name, char* base, std::size_t baseSize) {
  long dot = FindExtensionDot(name);
  std::size_t end = dot >= 0 ? static_cast<std::size_t>(dot) : std::strlen(name);
  std::size_t length = 0;
  for (std::size_t i = 0; i < end && length + 1 < baseSize; ++i) {
    if (name[i] != ' ') {
      base[length++] = name[i];
    }
  }
  base[length] = '\0';
}

void GetExtension(const char* name, char* extension, std::size_t extensionSize) {
  long dot = FindExtensionDot(name);
  std::size_t length = 0;
  if (dot >= 0) {
    for (const char* p = name + dot + 1; *p != '\0' && length + 1 < extensionSize; ++p) {
      extension[length++] = *p;
    }
  }
  extension[length] = '\0';
}

ShortNameChoice ChooseShortName(FileSystem& fileSystem, const char* storedName, const char* targetDirectory,
                                const NameSet* avoid, CandidateProbe probe) {
  char extension[PATH_BUFFER_SIZE];
  char base[PATH_BUFFER_SIZE];
  GetExtension(storedName, extension, sizeof extension);
  GetBaseName(storedName, base, sizeof base);
  // A base left empty by the blank removal, or made of dots only, gives no usable name ("",
  // "." and ".." name no file); such files go by the base "_".
  if (std::strspn(base, ".") == std::strlen(base)) {
    std::strcpy(base, "_");
  }

  Search search{fileSystem, targetDirectory, avoid, probe};
  ShortNameChoice choice;
  if (std::strlen(base) > MAX_BASE_LENGTH) {
    NumberedSearch(search, base, extension, choice.name);
  } else {
    ShorteningSearch(search, base, extension, choice.name);
  }
  choice.exists = search.exists;
  return choice;
}

void AssignShortName(FileSystem& fileSystem, File* list, char* name, const char* targetDirectory) {
  const ShortNameChoice choice = ChooseShortName(fileSystem, name, targetDirectory, nullptr, CandidateProbe::CreateAndRemove);
  if (list != nullptr) {
    WriteCountedString(list, choice.name);
    std::uint8_t storedLength = static_cast<std::uint8_t>(std::min<std::size_t>(std::strlen(name), MAX_LONG_NAME_LENGTH));
    list->Write(&storedLength, 1);
    list->Write(reinterpret_cast<const std::uint8_t*>(name), storedLength);
    std::uint8_t state = NAME_SHORT;
    list->Write(&state, 1);
  }
  std::strcpy(name, choice.name);
}

}  // namespace kovessa
