// The user seam: what the core asks of, and reports to, whoever is at the screen.
#pragma once

namespace kovessa {

// What the overwrite questions will be answered, where the user knows it before they are asked.
enum class ForeseenAnswer { Unknown, Yes, No };

// The extraction's counterpart (the main window on Windows, the terminal for the tool).
class ExtractionUser {
 public:
  virtual ~ExtractionUser() = default;
  // A file of `path` exists already: 1 to overwrite it, 0 to leave it alone.
  virtual int ConfirmOverwrite(const char* path) = 0;
  // The answer every overwrite question from now on will get, when it is known. The questions
  // are asked all the same, in their place; a file known to be kept is only not made first.
  virtual ForeseenAnswer KnownAnswer() { return ForeseenAnswer::Unknown; }
  // `path` has just been written in full. The text is valid only during the call.
  virtual void ReportWrittenFile(const char* path) = 0;
};

// The reports of the rename logic, in the order it makes them: Reset once, then AddFile or
// FileNameConflict once per entry, and Done once when every entry was read.
class RenameReports {
 public:
  virtual ~RenameReports() = default;
  virtual void Reset() = 0;
  // `name` is a bare file name (no directory) under which the file now lies.
  virtual void AddFile(const char* name) = 0;
  // The long name was taken; the file keeps its short `name`.
  virtual void FileNameConflict(const char* name) = 0;
  virtual void Done() = 0;
};

}  // namespace kovessa
