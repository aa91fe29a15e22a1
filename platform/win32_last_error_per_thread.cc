/*
 * Hands out a writable reference to the calling thread's own slot, initially None.
 */
#include "platform/win32_last_error.h"

namespace kovessa {

FileError& Win32LastError() {
  thread_local FileError error = FileError::None;
  return error;
}

}  // namespace kovessa
