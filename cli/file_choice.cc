#include "cli/file_choice.h"

#include <algorithm>
#include <iostream>

#include "cli/name_pattern.h"
#include "cli/printable_text.h"

namespace kovessa::cli {

bool FileChoice::Any() const { return std::find(chosen.begin(), chosen.end(), true) != chosen.end(); }

FileChoice ChooseFiles(const ContainerHeader& header, const std::vector<std::string>& wanted) {
  FileChoice choice;
  const auto count = static_cast<std::size_t>(header.fileCount > 0 ? header.fileCount : 0);
  choice.chosen.assign(count, wanted.empty());
  for (const std::string& one : wanted) {
    bool matched = false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string shown = PrintableCp932(header.files[i].name);
      // The name as it stands first: a stored name may hold "*", "?" or "[".
      if (shown == one || MatchesNamePattern(shown, one)) {
        choice.chosen[i] = true;
        matched = true;
      }
    }
    if (!matched) choice.unmatched.push_back(one);
  }
  return choice;
}

void ReportUnmatched(const FileChoice& choice) {
  for (const std::string& name : choice.unmatched) {
    std::cerr << "kovessa: " << PrintableHost(name) << ": no file of the container has this name\n";
  }
}

}  // namespace kovessa::cli
