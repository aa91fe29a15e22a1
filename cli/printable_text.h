// Text made safe to print: every name, path and title the tool shows goes through here, so that
// nothing read from a container or a directory can drive the terminal or split one entry into
// several lines.
//
// Control characters (C0, DEL and, after decoding, C1) become visible escapes: a byte as \xNN
// (also every byte that is not valid text), a C1 character as \u00NN. A backslash is shown as it
// is, so that paths keep their separators (C:\out\a.txt), except where it would read as the
// start of an escape (before another backslash, an escape, or text like x1b or u009b): there it
// is shown as \\. So every escape in the output stands for one character of the input, and a
// name holding the text "\x1b" stays distinguishable from one holding the escape character.
#pragma once

#include <string>
#include <string_view>

namespace kovessa::cli {

// Text of the container (code page 932): converted to UTF-8, character by character, with bytes
// that do not convert shown as \xNN.
std::string PrintableCp932(std::string_view cp932);

// Text in the host's encoding (UTF-8), such as a path on disk: invalid UTF-8 bytes are shown as
// \xNN.
std::string PrintableHost(std::string_view utf8);

}  // namespace kovessa::cli
