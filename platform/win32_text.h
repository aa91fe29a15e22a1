// Conversion between the program's code page 932 byte strings and the UTF-16 text of the "W"
// calls. Always code page 932, whatever the system's ANSI code page is, and never lossy: text
// that code page 932 cannot hold fails the conversion instead of turning into a look-alike
// ("ü" into "u", "¥" into "\").
#pragma once

#include <cstddef>
#include <string>

namespace kovessa {

constexpr unsigned CP932 = 932;

// Converts zero-terminated code page 932 text. Returns 1, or 0 when it holds an invalid or cut
// two-byte character; `wide` is then empty.
int Cp932ToWide(const char* text, std::wstring& wide);

// The same, for text that is shown rather than used as a name: an invalid byte becomes a
// replacement character instead of failing.
std::wstring Cp932ToWideLenient(const char* text);

// Converts UTF-16 to code page 932 into `buffer` of `size` bytes, zero-terminated. Returns 1, or
// 0 when the text holds a character that code page 932 lacks (the buffer is then empty) or the
// result does not fit (the buffer then holds as many whole characters as fit).
int WideToCp932(const wchar_t* wide, char* buffer, std::size_t size);

// The same for secrets: works in the caller's buffer only (no copy on the heap) and fails
// rather than cutting. Returns 1, or 0 with `buffer` cleared.
int SecretWideToCp932(const wchar_t* wide, char* buffer, std::size_t size);

}  // namespace kovessa
