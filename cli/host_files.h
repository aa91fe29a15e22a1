// The few file operations of the tool that POSIX and Windows do differently. Paths are UTF-8.
#pragma once

#include <string>

namespace kovessa::cli {

// Creates a new, empty file whose name is `prefix` and a unique ending, and gives its name.
// Never opens an existing file. False when no such file could be made. Until it is removed
// (RemoveHostFile) or put in place (ReplaceHostFile), a signal that ends the tool removes it.
bool CreateUniqueFile(const std::string& prefix, std::string& path);

// Removes a file; false when it could not be removed.
bool RemoveHostFile(const std::string& path);

// Gives a finished program the permissions a new executable file gets here (on POSIX all that
// the umask allows; on Windows nothing to do).
void MakeExecutable(const std::string& path);

// Puts `from` in the place of `to`, replacing a file there in one step. False with the reason.
bool ReplaceHostFile(const std::string& from, const std::string& to, std::string& reason);

}  // namespace kovessa::cli
