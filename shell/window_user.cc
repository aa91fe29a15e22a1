#include "shell/window_user.h"

#include <string>

#include "platform/win32_text.h"
#include "resources/resource_ids.h"
#include "shell/shell_state.h"
#include "shell/string_message_box.h"

namespace kovessa {

int MainWindowUser::ConfirmOverwrite(const char* path) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
  char text[OVERWRITE_TEXT_SIZE];
  char caption[STRING_BUFFER_SIZE];
  LoadCp932String(instance, IDS_OVERWRITE, text, sizeof text);
  LoadCp932String(instance, IDS_OVERWRITE_TITLE, caption, sizeof caption);
  // The path as it lies on disk (an aliased directory shown by its own name), behind the text.
  std::wstring widePath;
  if (!fileSystem.ToWidePath(path, widePath)) {
    widePath = Cp932ToWideLenient(path);
  }
  const std::wstring wideText = Cp932ToWideLenient(text) + widePath;
  const std::wstring wideCaption = Cp932ToWideLenient(caption);
  // Only Yes overwrites: Esc and the close box (IDCANCEL) keep the file, like No.
  return MessageBoxW(window_, wideText.c_str(), wideCaption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
}

void MainWindowUser::ReportWrittenFile(const char* path) {
  SendMessageW(window_, WM_ADDPATH, 0, reinterpret_cast<LPARAM>(path));
}

}  // namespace kovessa
