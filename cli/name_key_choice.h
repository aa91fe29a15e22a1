// The name key a command reads a container with: the build's, one given, or "auto", recovered
// from the container's own names. Warns when the names do not look like file names under it.
#pragma once

#include <string>

namespace kovessa::cli {

struct OpenedContainer;

// The value of --name-key that asks for the key to be recovered from the container at hand.
constexpr const char* AUTO_NAME_KEY = "auto";

bool IsAutoNameKey(const std::string& nameKey);

// With "BLOCK0" of `opened` open: for "auto", recovers the name key from the names and reads the
// container with it (saying so on standard error, and plainly when the evidence is thin); for
// any other key, warns on standard error when the names it gives do not look right.
void SettleNameKey(const std::string& path, const std::string& requested, OpenedContainer& opened);

}  // namespace kovessa::cli
