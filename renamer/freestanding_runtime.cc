// What the compiler expects of a C and C++ runtime, for the rename program, which links none:
// it imports KERNEL32 and USER32 only. Memory comes from the process heap.
#include <cstddef>
#include <new>

#include "platform/win32_windows.h"

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  while (count-- > 0) *to++ = *from++;
  return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  // The direction keeps overlapping source bytes from being overwritten before they are read.
  // Moving "abc" up by one writes c, then b, then a; going forwards would give "aaaa".
  if (to < from) {
    while (count-- > 0) *to++ = *from++;
  } else {
    while (count-- > 0) to[count] = from[count];
  }
  return destination;
}

void* memset(void* destination, int value, std::size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  while (count-- > 0) *to++ = static_cast<unsigned char>(value);
  return destination;
}

int memcmp(const void* left, const void* right, std::size_t count) {
  const auto* a = static_cast<const unsigned char*>(left);
  const auto* b = static_cast<const unsigned char*>(right);
  for (; count > 0; --count, ++a, ++b) {
    // Bytes compare as unsigned, so 0x80 ranks above 0x7F.
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

int strcmp(const char* left, const char* right) {
  // Testing only the left terminator is enough: if the right text ends first, the bytes differ and
  // the loop stops.
  while (*left != '\0' && *left == *right) {
    ++left;
    ++right;
  }
  // The casts keep bytes from 0x80 up positive: 0x81 against 0x61 gives 32, not a negative result.
  return static_cast<unsigned char>(*left) - static_cast<unsigned char>(*right);
}

char* strcpy(char* destination, const char* source) {
  char* to = destination;
  // The test follows the copy, so the terminator is copied as well; the destination must have room
  // for it.
  while ((*to++ = *source++) != '\0') {
  }
  return destination;
}

std::size_t wcslen(const wchar_t* text) {
  std::size_t length = 0;
  while (text[length] != L'\0') ++length;
  return length;
}

void __cxa_pure_virtual() { ExitProcess(0); }

}  // extern "C"

// The string templates report impossible sizes through these; there is no one to report to.
namespace std {
[[noreturn]] void __throw_bad_alloc() { ExitProcess(0); }
[[noreturn]] void __throw_length_error(const char*) { ExitProcess(0); }
[[noreturn]] void __throw_logic_error(const char*) { ExitProcess(0); }
[[noreturn]] void __throw_bad_array_new_length() { ExitProcess(0); }
}  // namespace std

void* operator new(std::size_t size) {
  // A request for zero bytes takes one, so it too gets a block of its own.
  void* memory = HeapAlloc(GetProcessHeap(), 0, size != 0 ? size : 1);
  // Running out of memory ends the process instead of throwing, so callers never receive null.
  if (memory == nullptr) ExitProcess(0);
  return memory;
}

void operator delete(void* memory) noexcept {
  // Deleting null must do nothing, as C++ requires.
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}

// The heap keeps each block's size itself, so the size passed here is not needed.
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
