// User seams for tests: scripted answers to the overwrite question, and every question and
// report recorded in order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "seams/user_seam.h"

namespace kovessa {

class RecordingExtractionUser : public ExtractionUser {
 public:
  // Answers to the overwrite questions, in order; once they run out, `defaultAnswer`.
  std::vector<int> answers;
  int defaultAnswer = 1;
  // What KnownAnswer says; the answers above are given all the same.
  ForeseenAnswer known = ForeseenAnswer::Unknown;

  // "ask PATH" and "written PATH", in the order they came.
  std::vector<std::string> events;
  std::vector<std::string> questions;
  std::vector<std::string> writtenFiles;

  int ConfirmOverwrite(const char* path) override;
  void ReportWrittenFile(const char* path) override;
  ForeseenAnswer KnownAnswer() override { return known; }

 private:
  std::size_t nextAnswer_ = 0;
};

class RecordingRenameReports : public RenameReports {
 public:
  // "reset", "add NAME", "conflict NAME", "done", in the order they came.
  std::vector<std::string> events;

  void Reset() override;
  void AddFile(const char* name) override;
  void FileNameConflict(const char* name) override;
  void Done() override;
};

}  // namespace kovessa
