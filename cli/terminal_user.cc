#include "cli/terminal_user.h"

#include <iostream>

#include "cli/printable_text.h"

namespace kovessa::cli {

std::string HostPath(HostFileSystem& files, const char* path) {
  std::string native;
  if (files.ToNativePath(path, native)) return PrintableHost(native);
  return PrintableCp932(path);
}

OverwritePolicy OverwritePolicyOf(const std::string& overwrite) {
  if (overwrite == "yes") return OverwritePolicy::Yes;
  if (overwrite == "no") return OverwritePolicy::No;
  if (overwrite == "ask") return OverwritePolicy::Ask;
  return StandardInputIsTerminal() ? OverwritePolicy::Ask : OverwritePolicy::No;
}

bool AskToOverwrite(const std::string& shown, ProgressBar& progress) {
  progress.Clear();
  std::cerr << shown << " exists. Overwrite it? [y/N] " << std::flush;
  std::string line;
  const bool yes = ReadAnswerLine(line) && (line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES");
  if (!StandardInputIsTerminal()) std::cerr << (yes ? "yes" : "no") << "\n";
  return yes;
}

int TerminalUser::ConfirmOverwrite(const char* path) {
  const std::string shown = HostPath(files_, path);
  int answer = 0;
  if (policy_ == OverwritePolicy::Yes) {
    answer = 1;
  } else if (policy_ == OverwritePolicy::Ask) {
    answer = AskToOverwrite(shown, progress_);
  }
  if (!answer) {
    kept.push_back(shown);
    if (!quiet_) {
      progress_.Clear();
      std::cerr << "kovessa: kept the existing " << shown << "\n";
    }
  }
  return answer;
}

// Each file is listed as soon as it lies whole on disk, so that a run cut short (Ctrl-C) still
// shows what it left.
void TerminalUser::ReportWrittenFile(const char* path) {
  if (quiet_) return;
  progress_.Clear();
  std::cout << HostPath(files_, path) << "\n" << std::flush;
}

}  // namespace kovessa::cli
