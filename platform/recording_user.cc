/*
 * Turns each call into one line of text at the end of its object's event list, so a test can
 * compare the whole order of calls at once.
 */
#include "platform/recording_user.h"

namespace kovessa {

int RecordingExtractionUser::ConfirmOverwrite(const char* path) {
  events.push_back(std::string("ask ") + path);
  questions.push_back(path);
  // With answers {1, 1} and a default of 0, the third question gets 0.
  return nextAnswer_ < answers.size() ? answers[nextAnswer_++] : defaultAnswer;
}

void RecordingExtractionUser::ReportWrittenFile(const char* path) {
  events.push_back(std::string("written ") + path);
  writtenFiles.push_back(path);
}

void RecordingRenameReports::Reset() { events.push_back("reset"); }

void RecordingRenameReports::AddFile(const char* name) { events.push_back(std::string("add ") + name); }

void RecordingRenameReports::FileNameConflict(const char* name) { events.push_back(std::string("conflict ") + name); }

void RecordingRenameReports::Done() { events.push_back("done"); }

}  // namespace kovessa
