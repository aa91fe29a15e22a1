// The extraction's user on a terminal: the overwrite question answered by a policy or from
// standard input, and each written file printed on standard output as it is reported.
#pragma once

#include <string>
#include <vector>

#include "cli/terminal.h"
#include "cli/host_file_system.h"
#include "seams/user_seam.h"

namespace kovessa::cli {

enum class OverwritePolicy {
  Ask,
  Yes,
  No,
  NoByDefault,  // no terminal to ask at and no --overwrite: kept, and always said so
};

// The answer to one overwrite question: y or yes, n or no (or nothing), A or all (this and every
// later one), N or none. Anything else is no.
enum class OverwriteAnswer { Yes, No, All, None };
OverwriteAnswer ParseOverwriteAnswer(const std::string& line);

// The policy of an --overwrite value: "ask", "yes", "no", or for none given, ask when standard
// input is a terminal and NoByDefault otherwise.
OverwritePolicy OverwritePolicyOf(const std::string& overwrite);

// Asks (on the terminal, see ShowPrompt) whether the existing `shown` may be replaced and reads
// the answer from standard input; true for y or yes.
bool AskToOverwrite(const std::string& shown, ProgressBar& progress);

class TerminalUser : public ExtractionUser {
 public:
  TerminalUser(HostFileSystem& files, OverwritePolicy policy, bool quiet, ProgressBar& progress)
      : files_(files), policy_(policy), quiet_(quiet), progress_(progress) {}

  int ConfirmOverwrite(const char* path) override;
  void ReportWrittenFile(const char* path) override;
  // Known from --overwrite yes or no, no terminal to ask at, or an "all" or "none" answered.
  ForeseenAnswer KnownAnswer() override;

  std::vector<std::string> kept;  // existing files left alone

 private:
  HostFileSystem& files_;
  OverwritePolicy policy_;
  bool quiet_;
  ProgressBar& progress_;
};

// The host path of a code page 932 path of `files`, made printable (PrintableHost), or the
// code page 932 path made printable when it has none. For showing only.
std::string HostPath(HostFileSystem& files, const char* path);

}  // namespace kovessa::cli
