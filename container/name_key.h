// The name key of this build: 16 printable ASCII bytes that scramble stored file names.
#pragma once

namespace kovessa {

constexpr int NAME_KEY_LENGTH = 16;

// The build setting (zero-terminated, 16 bytes).
const char* BuildNameKey();

// 1 when `text` is exactly 16 printable ASCII bytes, as a name key must be.
int IsValidNameKey(const char* text);

}  // namespace kovessa
