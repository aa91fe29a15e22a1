#include "cli/printable_text.h"

#include <cstdint>
#include <cstdio>

#include "text/code_page.h"

namespace kovessa::cli {

namespace {

void AppendByteEscape(std::string& out, unsigned char byte) {
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02x", byte);
  out += escape;
}

// The length of the well-formed UTF-8 sequence at the start of `text` (shortest form, no
// surrogates, at most U+10FFFF) and its code point; 0 when the first byte starts none.
std::size_t DecodeOne(std::string_view text, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsCp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// Stands in for a backslash of the input while the text is escaped; no escaped text holds it.
constexpr char BACKSLASH_MARK = '\x01';

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool StartsWithHexDigits(std::string_view text, std::size_t count) {
  if (text.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (!IsHexDigit(text[i])) return false;
  return true;
}

// Whether a backslash shown just before `rest` would read as the start of an escape: followed by
// another backslash, by an escape, or by text that looks like one (x and two hex digits, u and
// four).
bool WouldReadAsEscape(std::string_view rest) {
  if (rest.empty()) return false;
  if (rest[0] == BACKSLASH_MARK || rest[0] == '\\') return true;
  if (rest[0] == 'x') return StartsWithHexDigits(rest.substr(1), 2);
  if (rest[0] == 'u') return StartsWithHexDigits(rest.substr(1), 4);
  return false;
}

// Shows each marked backslash plainly, so that path separators (\ on Windows, in container names)
// stay as they are, or as \\ where a plain one would be taken for the start of an escape.
std::string ShowBackslashes(const std::string& marked) {
  std::string out;
  out.reserve(marked.size());
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] != BACKSLASH_MARK) {
      out += marked[i];
      continue;
    }
    out += WouldReadAsEscape(std::string_view(marked).substr(i + 1)) ? "\\\\" : "\\";
  }
  return out;
}

// Escapes valid UTF-8 with backslashes marked (ShowBackslashes decides how they are shown).
std::string EscapeHostMarked(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::uint32_t code = 0;
    const std::size_t length = DecodeOne(utf8.substr(i), code);
    if (length == 0) {
      AppendByteEscape(out, static_cast<unsigned char>(utf8[i]));
      ++i;
      continue;
    }
    if (code < 0x20 || code == 0x7F) {
      AppendByteEscape(out, static_cast<unsigned char>(code));
    } else if (code >= 0x80 && code <= 0x9F) {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
      out += escape;
    } else if (code == '\\') {
      out += BACKSLASH_MARK;
    } else {
      out.append(utf8.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace

std::string PrintableHost(std::string_view utf8) { return ShowBackslashes(EscapeHostMarked(utf8)); }

std::string PrintableCp932(std::string_view cp932) {
  std::string whole;
  if (Cp932ToUtf8(std::string(cp932), whole)) return PrintableHost(whole);
  // Not valid code page 932 as a whole: convert character by character and escape the bytes
  // that are no character.
  std::string out;
  std::size_t i = 0;
  while (i < cp932.size()) {
    const unsigned char lead = static_cast<unsigned char>(cp932[i]);
    const std::size_t length = (IsCp932LeadByte(lead) && i + 1 < cp932.size()) ? 2 : 1;
    std::string character;
    if (Cp932ToUtf8(std::string(cp932.substr(i, length)), character)) {
      out += EscapeHostMarked(character);
      i += length;
    } else {
      AppendByteEscape(out, lead);
      ++i;
    }
  }
  return ShowBackslashes(out);
}

}  // namespace kovessa::cli
