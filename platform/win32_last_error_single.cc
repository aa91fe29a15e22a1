/*
 * Hands out one slot to all callers, so a later failure overwrites an earlier one.
 */
#include "platform/win32_last_error.h"

namespace kovessa {

FileError& Win32LastError() {
  static FileError error = FileError::None;
  return error;
}

}  // namespace kovessa
