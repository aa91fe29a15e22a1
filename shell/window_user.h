// The extraction's counterpart on Windows: the main window.
#pragma once

#include "platform/win32_windows.h"

#include <cstddef>

#include "seams/user_seam.h"

namespace kovessa {

constexpr std::size_t OVERWRITE_TEXT_SIZE = 324;

class MainWindowUser : public ExtractionUser {
 public:
  explicit MainWindowUser(HWND window) : window_(window) {}
  // The overwrite question: IDS_OVERWRITE followed by the path, caption IDS_OVERWRITE_TITLE,
  // Yes and No with the question icon. Only Yes overwrites; No, Esc and the close box keep the
  // file.
  int ConfirmOverwrite(const char* path) override;
  // Sends WM_ADDPATH with the path to the window.
  void ReportWrittenFile(const char* path) override;
  // Every question is put to the user as it comes: nothing is known ahead.
  ForeseenAnswer KnownAnswer() override { return ForeseenAnswer::Unknown; }

 private:
  HWND window_;
};

}  // namespace kovessa
