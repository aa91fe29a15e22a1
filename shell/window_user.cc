#include "shell/window_user.h"

#include "resources/resource_ids.h"
#include "shell/shell_state.h"
#include "shell/string_message_box.h"

namespace kovessa {

int MainWindowUser::ConfirmOverwrite(const char* path) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
  char text[OVERWRITE_TEXT_SIZE];
  char caption[STRING_BUFFER_SIZE];
  const int length = LoadCp932String(instance, IDS_OVERWRITE, text, sizeof text);
  std::size_t end = static_cast<std::size_t>(length);
  for (const char* p = path; *p != '\0' && end + 1 < sizeof text; ++p) {
    text[end++] = *p;
  }
  text[end] = '\0';
  LoadCp932String(instance, IDS_OVERWRITE_TITLE, caption, sizeof caption);
  return Cp932MessageBox(window_, text, caption, MB_YESNO | MB_ICONQUESTION) == IDNO ? 0 : 1;
}

void MainWindowUser::ReportWrittenFile(const char* path) {
  SendMessageW(window_, WM_ADDPATH, 0, reinterpret_cast<LPARAM>(path));
}

}  // namespace kovessa
