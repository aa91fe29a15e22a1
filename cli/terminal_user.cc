#include "cli/terminal_user.h"

#include <iostream>

#include "cli/printable_text.h"

namespace kovessa::cli {

std::string HostPath(HostFileSystem& files, const char* path) {
  std::string native;
  if (files.ToNativePath(path, native)) return PrintableHost(native);
  return PrintableCp932(path);
}

OverwriteAnswer ParseOverwriteAnswer(const std::string& line) {
  if (line == "A" || line == "all" || line == "All" || line == "ALL") return OverwriteAnswer::All;
  if (line == "N" || line == "none" || line == "None" || line == "NONE") return OverwriteAnswer::None;
  if (line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES") return OverwriteAnswer::Yes;
  return OverwriteAnswer::No;
}

OverwritePolicy OverwritePolicyOf(const std::string& overwrite) {
  if (overwrite == "yes") return OverwritePolicy::Yes;
  if (overwrite == "no") return OverwritePolicy::No;
  if (overwrite == "ask") return OverwritePolicy::Ask;
  return StandardInputIsTerminal() ? OverwritePolicy::Ask : OverwritePolicy::NoByDefault;
}

// One question about one file: all and none mean nothing here.
bool AskToOverwrite(const std::string& shown, ProgressBar& progress) {
  progress.Clear();
  ShowPrompt(shown + " exists. Overwrite it? [y/N] ");
  std::string line;
  const bool yes = ReadAnswerLine(line) && ParseOverwriteAnswer(line) == OverwriteAnswer::Yes;
  if (!StandardInputIsTerminal()) ShowPrompt(yes ? "yes\n" : "no\n");
  return yes;
}

ForeseenAnswer TerminalUser::KnownAnswer() {
  switch (policy_) {
    case OverwritePolicy::Yes:
      return ForeseenAnswer::Yes;
    case OverwritePolicy::No:
    case OverwritePolicy::NoByDefault:
      return ForeseenAnswer::No;
    case OverwritePolicy::Ask:
      break;
  }
  return ForeseenAnswer::Unknown;
}

int TerminalUser::ConfirmOverwrite(const char* path) {
  const std::string shown = HostPath(files_, path);
  int answer = 0;
  if (policy_ == OverwritePolicy::Yes) {
    answer = 1;
  } else if (policy_ == OverwritePolicy::Ask) {
    progress_.Clear();
    ShowPrompt(shown + " exists. Overwrite it? [y]es, [n]o, [A]ll, [N]one: ");
    std::string line;
    const OverwriteAnswer given = ReadAnswerLine(line) ? ParseOverwriteAnswer(line) : OverwriteAnswer::No;
    answer = given == OverwriteAnswer::Yes || given == OverwriteAnswer::All;
    // From then on every question is answered the same, without asking.
    if (given == OverwriteAnswer::All) policy_ = OverwritePolicy::Yes;
    if (given == OverwriteAnswer::None) policy_ = OverwritePolicy::No;
    if (!StandardInputIsTerminal()) {
      const char* said[] = {"yes", "no", "all", "none"};
      ShowPrompt(std::string(said[static_cast<int>(given)]) + "\n");
    }
  }
  if (!answer) {
    kept.push_back(shown);
    // Kept for want of a terminal to ask at, which the user may not know: said even with -q.
    if (!quiet_ || policy_ == OverwritePolicy::NoByDefault) {
      progress_.Clear();
      std::cerr << "kovessa: kept the existing " << shown
                << (policy_ == OverwritePolicy::NoByDefault ? " (no terminal to ask at; --overwrite yes replaces it)" : "")
                << "\n";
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
