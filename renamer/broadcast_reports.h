// The rename program's reports as the main window receives them: registered window messages
// posted to every top-level window, each name carried by a global atom (added here, deleted by
// the receiver). Names go into the atom table as UTF-16, converted from code page 932, so no
// system code page can garble them. Every report carries the tag of its target directory in
// wParam (renamer/report_tag.h).
#pragma once

#include "seams/user_seam.h"

namespace kovessa {

class BroadcastReports : public RenameReports {
 public:
  // Registers "RESET_MESSAGE", "ADDFILE_MESSAGE", "DONE_MESSAGE" and "FILE_NAME_CONFLICT", in
  // this order. `tag` goes into the wParam of every report.
  explicit BroadcastReports(unsigned tag);

  void Reset() override;
  void AddFile(const char* name) override;
  void FileNameConflict(const char* name) override;
  void Done() override;

 private:
  void PostName(unsigned message, const char* name);

  unsigned tag_;
  unsigned resetMessage_;
  unsigned addFileMessage_;
  unsigned doneMessage_;
  unsigned conflictMessage_;
};

}  // namespace kovessa
