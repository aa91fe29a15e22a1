// Conversion of names between code page 932 (the program's byte strings) and UTF-8 (the host's
// file names and terminal), through iconv.
#pragma once

#include <string>

namespace kovessa {

// Converts `cp932` to UTF-8 into `utf8`. Returns 1, or 0 when the text is not valid code page
// 932 (an invalid or cut two-byte character); `utf8` is then empty.
int Cp932ToUtf8(const std::string& cp932, std::string& utf8);

// Converts `utf8` to code page 932 into `cp932`. Returns 1, or 0 when the text is not valid
// UTF-8 or holds a character that code page 932 lacks; `cp932` is then empty.
int Utf8ToCp932(const std::string& utf8, std::string& cp932);

}  // namespace kovessa
