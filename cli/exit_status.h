#pragma once

namespace kovessa::cli {

// The tool's exit statuses.
constexpr int EXIT_ALL_WRITTEN = 0;
constexpr int EXIT_WRONG_KEY = 1;
constexpr int EXIT_UNUSABLE = 2;       // the container or the arguments cannot be used
constexpr int EXIT_NOT_ALL_WRITTEN = 3;

}  // namespace kovessa::cli
