// Conversion between the program's code page 932 byte strings and the UTF-16 text of the "W"
// calls. Always code page 932, whatever the system's ANSI code page is.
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

// Converts UTF-16 to code page 932 into `buffer` of `size` bytes, zero-terminated. Characters
// that code page 932 lacks become "?". Returns 1, or 0 when the result does not fit (the buffer
// then holds as many whole characters as fit, zero-terminated).
int WideToCp932(const wchar_t* wide, char* buffer, std::size_t size);

}  // namespace kovessa
