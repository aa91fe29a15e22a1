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

// Reads one line from standard input (without its line end). Returns false at the end of input.
bool ReadAnswerLine(std::string& line);

// Takes a "\r" off the end of a line read up to its "\n".
void StripLineEnd(std::string& line);

// The first line of a file, without its line end ("\n" or "\r\n"). Returns false when the file
// cannot be read.
bool ReadFirstLine(const std::string& path, std::string& line);

}  // namespace kovessa::cli
