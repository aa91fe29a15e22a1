// Shell patterns over the names of stored files, as the host's shell knows them.
#pragma once

#include <string>

namespace kovessa::cli {

// Whether `name` (UTF-8, as the tool shows it) matches the shell pattern `pattern` ("*.doc",
// "report-??.txt"): fnmatch on POSIX, the shell's own matching on Windows (without case).
bool MatchesNamePattern(const std::string& name, const std::string& pattern);

}  // namespace kovessa::cli
