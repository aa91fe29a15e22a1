// Checks of the Win32 text conversion and of the Win32 file seam's aliases, run under Wine by
// the end-to-end tests (in both ANSI code pages). Prints each failure; exits with 1 on any.
//   kv_seam_test.exe DIRECTORY   DIRECTORY: an existing, empty scratch directory
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32_file_system.h"
#include "platform/win32_text.h"

namespace {

int failures = 0;

void Expect(bool condition, const char* what) {
  if (!condition) {
    std::printf("FAIL: %s\n", what);
    ++failures;
  }
}

struct Conversion {
  const wchar_t* wide;
  const char* cp932;  // null: code page 932 cannot hold it, the conversion must fail
};

// Best-fit mapping would turn every one of the failing ones into a look-alike.
const Conversion CONVERSIONS[] = {
    {L"C:\\out\\\u30bd\u30d5\u30c8", "C:\\out\\\x83\x5c\x83\x74\x83\x67"},  // "ソフト", 0x5C second byte
    {L"\uff83\uff9e\uff70\uff80", "\xc3\xde\xb0\xc0"},                          // half-width "ﾃﾞｰﾀ"
    {L"\u2252", "\x81\xe0"},                                                    // "≒"
    {L"\uff5e", "\x81\x60"},                                                    // full-width tilde
    {L"C:\\M\u00fcller", nullptr},                                              // "ü" is no "u"
    {L"a\u00a5b", nullptr},                                                     // "¥" is no "\"
    {L"\u301c", nullptr},                                                       // wave dash
    {L"\u00e9t\u00e9", nullptr},                                                // "été"
    {L"\U0001F600", nullptr},                                                   // outside the BMP
};

}  // namespace

int main() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count != 2) {
    std::printf("usage: kv_seam_test DIRECTORY\n");
    return 2;
  }
  const std::wstring scratch = words[1];

  for (const Conversion& conversion : CONVERSIONS) {
    char buffer[64] = "x";
    const int converted = kovessa::WideToCp932(conversion.wide, buffer, sizeof buffer);
    if (conversion.cp932 == nullptr) {
      Expect(converted == 0 && buffer[0] == '\0', "a character outside code page 932 fails the conversion");
      char secret[64] = "x";
      Expect(kovessa::SecretWideToCp932(conversion.wide, secret, sizeof secret) == 0 && secret[0] == '\0',
             "the key's conversion fails the same way and leaves nothing");
    } else {
      Expect(converted == 1 && std::strcmp(buffer, conversion.cp932) == 0, "an exact conversion");
    }
  }
  char cut[5];
  Expect(kovessa::WideToCp932(L"\u30bd\u30d5\u30c8", cut, sizeof cut) == 0 && std::strcmp(cut, "\x83\x5c\x83\x74") == 0,
         "a text that does not fit is cut between characters and fails");

  // A directory outside code page 932 gets an alias; paths inside it map both ways.
  kovessa::Win32FileSystem files;
  const std::wstring outside = scratch + L"\\M\u00fcller";
  Expect(CreateDirectoryW(outside.c_str(), nullptr) != 0, "scratch directory made");
  char alias[260];
  Expect(files.FromWidePath(outside.c_str(), alias, sizeof alias, false) == 0, "no alias unless one may be made");
  Expect(files.FromWidePath(outside.c_str(), alias, sizeof alias, true) == 1, "an alias is made");
  const DWORD drives = GetLogicalDrives();
  const bool driveStyle = alias[0] >= 'A' && alias[0] <= 'Z' && std::strcmp(alias + 1, ":\\") == 0;
  Expect(driveStyle && (drives & (1u << (alias[0] - 'A'))) == 0, "the alias is a letter that names no drive");
  char again[260];
  Expect(files.FromWidePath((outside + L"\\").c_str(), again, sizeof again, true) == 1 && std::strcmp(again, alias) == 0,
         "the same directory keeps its alias");

  std::string inside = std::string(alias) + "\x83\x5c.txt";  // "ソ.txt" in the aliased directory
  auto file = files.Open(inside.c_str(), kovessa::FileMode::CreateNew);
  Expect(file != nullptr, "a file created through the alias");
  if (file != nullptr) {
    const std::uint8_t bytes[] = {'o', 'k'};
    file->Write(bytes, sizeof bytes);
    file->Close();
  }
  const std::wstring real = outside + L"\\\u30bd.txt";
  Expect(GetFileAttributesW(real.c_str()) != INVALID_FILE_ATTRIBUTES, "it lies in the directory itself");
  std::wstring back;
  Expect(files.ToWidePath(inside.c_str(), back) == 1 && back == real, "the alias path shown as the real one");
  char mapped[260];
  Expect(files.FromWidePath(real.c_str(), mapped, sizeof mapped, false) == 1 && inside == mapped,
         "the real path maps back to the alias");
  Expect(files.Remove(inside.c_str()) == 1 && GetFileAttributesW(real.c_str()) == INVALID_FILE_ATTRIBUTES,
         "removed through the alias");

  // A path on a real drive whose letter were the alias could never be taken for the alias.
  std::wstring lookalike = std::wstring(1, static_cast<wchar_t>(alias[0])) + L":\\other";
  char other[260];
  const int otherResult = files.FromWidePath(lookalike.c_str(), other, sizeof other, true);
  Expect(otherResult == 1 && other[0] != alias[0], "a path on the alias's letter gets a letter of its own");

  RemoveDirectoryW(outside.c_str());

  // Outputs: nothing of a temporary stays once it is dropped; a commit takes a new name, never
  // one that appeared meanwhile unless it may replace, and the file it names is whole and stays.
  const std::wstring target = scratch + L"\\out";
  Expect(CreateDirectoryW(target.c_str(), nullptr) != 0, "output directory made");
  char directory[260];
  Expect(files.FromWidePath(target.c_str(), directory, sizeof directory, true) == 1, "output directory named");
  const std::string taken = std::string(directory) + "\\taken.txt";
  const std::string fresh = std::string(directory) + "\\fresh.txt";
  auto existing = files.Open(taken.c_str(), kovessa::FileMode::CreateNew);
  const std::uint8_t old[] = {'o', 'l', 'd'};
  Expect(existing != nullptr && existing->Write(old, sizeof old) == sizeof old, "an existing file made");
  existing.reset();
  auto entriesIn = [&] {
    int entries = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((target + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    do {
      entries += (found.cFileName[0] == L'.') ? 0 : 1;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
  };
  auto read = [&](const std::string& path) {
    std::string bytes;
    auto in = files.Open(path.c_str(), kovessa::FileMode::Read);
    std::uint8_t buffer[16];
    for (std::size_t got; in != nullptr && (got = in->Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, buffer + got);
    return bytes;
  };
  const std::uint8_t data[] = {'n', 'e', 'w'};
  auto temporary = files.CreateTemporary(directory);
  Expect(temporary != nullptr && temporary->Write(data, sizeof data) == sizeof data, "a temporary written");
  temporary.reset();
  Expect(entriesIn() == 1, "a dropped temporary leaves nothing");
  temporary = files.CreateTemporary(directory);
  Expect(temporary != nullptr && temporary->Write(data, sizeof data) == sizeof data && temporary->Close() == 1,
         "a temporary written and closed");
  if (temporary != nullptr) {
    Expect(files.Commit(*temporary, taken.c_str(), kovessa::FileSystem::Replace::No) == 0 &&
               files.LastError() == kovessa::FileError::Exists,
           "a commit may not take a name that exists");
    Expect(read(taken) == "old", "the existing file is kept");
    Expect(files.Commit(*temporary, fresh.c_str(), kovessa::FileSystem::Replace::No) == 1, "a commit to a new name");
  }
  temporary.reset();
  Expect(read(fresh) == "new" && entriesIn() == 2, "the committed file stays, whole, and nothing else");
  temporary = files.CreateTemporary(directory);
  Expect(temporary != nullptr && temporary->Write(data, sizeof data) == sizeof data, "a second temporary written");
  if (temporary != nullptr) {
    Expect(files.Commit(*temporary, taken.c_str(), kovessa::FileSystem::Replace::Yes) == 1, "a replace");
  }
  temporary.reset();
  Expect(read(taken) == "new" && entriesIn() == 2, "the replaced file holds the new data, and nothing else is left");
  Expect(files.Remove(fresh.c_str()) == 1 && files.Remove(taken.c_str()) == 1 && entriesIn() == 0, "outputs removed");
  RemoveDirectoryW(target.c_str());
  if (failures == 0) {
    std::printf("PASS\n");
  }
  return failures == 0 ? 0 : 1;
}
