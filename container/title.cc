/*
 * Reads the header's title through a local buffer, so context.title changes only after a read
 * without overrun.
 */
#include "container/title.h"

#include <cstring>

#include "container/container_context.h"
#include "container/header_cursor.h"

namespace kovessa {

int ReadTitle(ContainerContext& context) {
  if (context.blockHandle == 0) {
    return 0;
  }
  HeaderCursor cursor = StartHeaderCursor(context);
  SkipToTitle(cursor);
  // Fits the largest length byte, 255, plus the terminator at scratch[255].
  char scratch[256];
  std::uint8_t length = ReadU8(cursor);
  CopyBytes(cursor, scratch, length);
  if (cursor.overrun) {
    return 0;
  }
  scratch[length] = '\0';
  if (length > MAX_TITLE_LENGTH) {
    scratch[MAX_TITLE_LENGTH] = '\0';
  }
  // Copies up to the first zero byte, which may come before `length`.
  std::memcpy(context.title, scratch, std::strlen(scratch) + 1);
  return 1;
}

}  // namespace kovessa
