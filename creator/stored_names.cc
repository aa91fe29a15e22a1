/*
 * Judges whether a code page 932 name can be stored, and folds names into keys for finding
 * clashes. The check goes through the bytes character by character, then looks at the name's end,
 * device names and the program's own two files, returning the first problem as a sentence
 * fragment. That last test compares by NameClashKey, so a different case doesn't get past it.
 */
#include "creator/stored_names.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "longnames/path_join.h"
#include "longnames/rename_list.h"
#include "text/code_page.h"
#include "text/utf8.h"

namespace kovessa {

namespace {

// The capital of a letter, for the scripts code page 932 holds.
std::uint32_t Upper(std::uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;  // full-width Latin
  // Must come before the Greek range, which would turn it into 0x03A2 instead of the capital that
  // 0x03C3 also gets.
  if (c == 0x03C2) return 0x03A3;                   // final sigma
  if (c >= 0x03B1 && c <= 0x03C9) return c - 0x20;  // Greek
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;  // Cyrillic
  // For example, 0x0451 becomes 0x0401.
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;  // Cyrillic with marks (ё)
  if (c >= 0x2170 && c <= 0x217F) return c - 0x10;  // small Roman numerals
  return c;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// "nul .txt" is cut to "nul ", then "nul", and matches as "NUL".
bool IsDeviceName(const std::string& name) {
  // The part before the first dot, without trailing blanks, is what Windows compares.
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = UpperAscii(c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (base == device) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 don't.
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string StoredNameProblem(const std::string& cp932) {
  if (cp932.empty()) return "it is empty";
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(cp932[i]);
    if (IsCp932LeadByte(byte)) {
      if (i + 1 == cp932.size()) return "it ends in half a character";
      // Skips the trail byte, which can equal an ASCII character: 0x83 0x5C is one katakana, not a
      // backslash.
      ++i;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
    // A zero byte has already returned above; strchr would match it to the terminator.
    if (std::strchr("\\/:*?\"<>|", byte) != nullptr) {
      return std::string("it holds the character ") + static_cast<char>(byte) +
             ", which Windows file names cannot hold";
    }
  }
  if (cp932.back() == '.' || cp932.back() == ' ') {
    return "it ends in a dot or a space, which Windows drops from file names";
  }
  if (IsDeviceName(cp932)) return "it is the name of a device on Windows";
  for (const char* own : {RENAME_LIST_NAME, RENAME_PROGRAM_NAME}) {
    if (NameClashKey(cp932) == NameClashKey(own)) {
      return std::string("the program writes a file of the name ") + own +
             " into the target directory itself and removes it afterwards";
    }
  }
  return "";
}

std::string NameClashKey(const std::string& cp932) {
  std::string utf8;
  // The 0x01 in front keeps raw bytes apart from the folded key of any name without control
  // characters.
  if (!Cp932ToUtf8(cp932, utf8)) return "\x01" + cp932;
  std::string key;
  for (std::uint32_t code : DecodeUtf8(utf8)) AppendUtf8(key, Upper(code));
  return key;
}

}  // namespace kovessa
