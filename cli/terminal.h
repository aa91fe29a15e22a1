// The terminal side of the tool: reading a key without echo, questions answered from standard
// input, and a progress bar on standard error.
#pragma once

#include <cstdint>
#include <string>

namespace kovessa::cli {

bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

// Prints `prompt` on standard error and reads one line from the terminal without echo.
// Returns false when no line could be read.
bool ReadSecretLine(const std::string& prompt, std::string& line);

// Reads one line from standard input (without its line end). Returns false at the end of input.
bool ReadAnswerLine(std::string& line);

// The first line of a file, without its line end ("\n" or "\r\n"). Returns false when the file
// cannot be read.
bool ReadFirstLine(const std::string& path, std::string& line);

// A progress bar on standard error, drawn only on a terminal and only once the work has taken
// more than a second.
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled);
  ~ProgressBar();
  void Update(std::uint64_t done, std::uint64_t total);
  // Removes the bar from the screen (before other output goes to standard error).
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::int64_t startMilliseconds_;
  int lastPercent_ = -1;
};

}  // namespace kovessa::cli
