// The terminal side of the tool: reading a key without echo, questions answered from standard
// input, and (from cli/progress.h) the progress line on standard error.
#pragma once

#include <cstdint>
#include <string>

#include "cli/progress.h"

namespace kovessa::cli {

bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

// Prints `prompt` on standard error and reads one line from the terminal without echo.
// Returns false when no line could be read.
bool ReadSecretLine(const std::string& prompt, std::string& line);

// Reads one line from standard input (without its line end, at most MAX_INPUT_LINE bytes, never
// reading ahead). Returns false at the end of input or on a line too long.
bool ReadAnswerLine(std::string& line);

}  // namespace kovessa::cli
