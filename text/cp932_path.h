// Code page 932 paths taken apart for the file seams: an optional drive letter, whether the
// path starts at a root, and its names. "\" and "/" both separate names; the second byte of a
// two-byte character never does. Once a path is resolved, "." is gone and ".." has taken back
// the name before it (never going above a root).
#pragma once

#include <string>
#include <vector>

namespace kovessa {

struct Cp932Path {
  char drive = 0;      // 'A'..'Z', 0 when the path names none
  bool rooted = false;  // starts at the root of its drive (or of the host file system)
  std::vector<std::string> names;
};

// Splits `path` (without resolving against any current directory).
Cp932Path SplitCp932Path(const char* path);

// `path` resolved against `current` (itself resolved): a path with drive and root stands alone;
// a rooted path takes the current drive; a drive-relative path ("O:name") goes from the current
// directory when that is on the same drive, else from the drive's root; a relative path goes
// from the current directory.
Cp932Path ResolveCp932Path(const Cp932Path& current, const Cp932Path& path);

// Back to text: "O:\", "O:\a\b", "\a", "a\b" or "" (the current directory itself).
std::string FormatCp932Path(const Cp932Path& path);

}  // namespace kovessa
