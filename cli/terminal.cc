#include "cli/terminal.h"

#include "cli/line_input.h"

namespace kovessa::cli {

bool ReadAnswerLine(std::string& line) {
  // A line too long to be an answer ends the answers: it is no "yes", and what follows it
  // cannot be told apart from it.
  if (ReadStandardInputLine(line) != LineStatus::Line) {
    line.clear();
    return false;
  }
  return true;
}

}  // namespace kovessa::cli
