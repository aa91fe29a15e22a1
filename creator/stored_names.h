// Names as a packed container stores them: the checks that keep every stored name writable on
// Windows, where the container is opened, and distinct there.
#pragma once

#include <string>

namespace kovessa {

// Why a stored name (code page 932 bytes) cannot be written as a Windows file name, or an empty
// text when it can: control characters, any of \ / : * ? " < > |, a dot or a space at the end
// (Windows drops them), a device name such as CON or LPT1 (with or without an extension), or, in
// any case of letters, the name of the rename list or the rename program, which the program
// writes into the target directory itself and removes afterwards.
std::string StoredNameProblem(const std::string& cp932);

// A key that is equal for two stored names that Windows takes for the same file: letters are
// compared without regard to case (Latin, full-width Latin, Greek, Cyrillic and the Roman
// numerals that code page 932 holds). Names that are not valid code page 932 compare by bytes.
std::string NameClashKey(const std::string& cp932);

}  // namespace kovessa
