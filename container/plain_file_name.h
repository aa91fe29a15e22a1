#pragma once

#include <cstddef>

namespace kovessa {

// Reduces a stored name in place to a plain file name: everything up to and including the last
// "\", "/" or ":" is dropped, scanning the text as code page 932 so that the second byte of a
// two-byte character is never taken for a separator. No stored name can then lead outside the
// target directory.
void ReduceToPlainFileName(char* name);

// 1 when a reduced name can be written: not empty, not "." and not "..", and whole code page
// 932 text (a name with a broken two-byte character has no form on any host, and the short
// name made from it could pair its bytes differently).
int IsWritableFileName(const char* name);

// 1 when a reduced name can be written as it stands: writable (above) and free of control
// characters (0x00 to 0x1F and 0x7F), which no file name should carry to a terminal or a shell.
int IsCleanFileName(const char* name);

// The name a file gets when its stored name cannot be written as it stands: "file-NN" with its
// number in the container (from 1, two digits at least), "~M" from the second attempt on, then
// the stored name's extension when that is 1 to 3 letters, digits, "_" or "-", else ".bin".
// Such names fit the 14 bytes of a short name. `name` holds `size` bytes (at least 15).
void MakeFallbackName(int number, int attempt, const char* storedName, char* name, std::size_t size);

}  // namespace kovessa
