#include "cli/line_input.h"

#include <iostream>

#include "cli/printable_text.h"
#include "container/wipe_bytes.h"

namespace kovessa::cli {

void ComplainAboutKeyFile(const std::string& path, const std::string& what) {
  std::cerr << "kovessa: " << PrintableHost(path) << ": " << what << "\n";
}

bool FinishKeyFileRead(const std::string& path, LineStatus status, std::string& key) {
  switch (status) {
    case LineStatus::Line:
      return true;
    case LineStatus::End:
      WipeText(key);
      return true;  // an empty key; the caller says so
    case LineStatus::TooLong:
      ComplainAboutKeyFile(path, "its first line is longer than " + std::to_string(MAX_INPUT_LINE) +
                                     " bytes; a key has at most 16");
      break;
    case LineStatus::TimedOut:
      ComplainAboutKeyFile(path, "nothing was written into this FIFO within " +
                                     std::to_string(KEY_FIFO_WAIT_SECONDS) + " seconds");
      break;
    case LineStatus::Failed:
      ComplainAboutKeyFile(path, "cannot be read");
      break;
  }
  WipeText(key);
  return false;
}

}  // namespace kovessa::cli
