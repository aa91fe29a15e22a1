// The terminal side of the tool: reading a key without echo, questions answered from standard
// input, and (from cli/progress.h) the progress line on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/progress.h"

namespace kovessa::cli {

bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

// Shows a prompt or question to the user: on the controlling terminal when the process has one,
// whatever standard error is (so that `2>/dev/null` does not hide it), else on standard error.
void ShowPrompt(const std::string& text);

// The width in columns of the terminal on standard error (`standardError`) or standard output;
// 0 when that is no terminal.
std::size_t TerminalColumns(bool standardError);

// Tells the handlers of the signals that end the tool whether a progress line stands on the
// terminal, so that they can clear it before the shell prompt comes.
void NoteProgressLineShown(bool shown);

// Shows `prompt` (ShowPrompt) and reads one line from the terminal without echo.
// Returns false when no line could be read.
bool ReadSecretLine(const std::string& prompt, std::string& line);

// Reads one line from standard input (without its line end, at most MAX_INPUT_LINE bytes, never
// reading ahead). Returns false at the end of input or on a line too long.
bool ReadAnswerLine(std::string& line);

}  // namespace kovessa::cli
