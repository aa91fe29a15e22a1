/*
 * Walks the header of the open block with a bounded cursor, either into full tables or just far
 * enough to judge whether it is a header at all. The cursor remembers an overrun, so several reads
 * may pass before one check, but values are checked before they serve as a loop bound or a copy
 * length.
 */
#include "container/container_header.h"

#include <cstring>

#include "cipher/blowfish.h"
#include "container/name_unscramble.h"

namespace kovessa {

HeaderStatus ReadContainerHeader(const ContainerContext& context, const char* nameKey, ContainerHeader& header) {
  if (context.blockHandle == 0) {
    return HeaderStatus::NoBlock;
  }
  HeaderCursor cursor = StartHeaderCursor(context);
  header.flags = SkipToTitle(cursor);
  header.compressed = (header.flags & COMPRESSED_FLAG) != 0;
  const std::uint8_t titleLength = ReadU8(cursor);
  CopyBytes(cursor, header.title, titleLength);
  // The length is one byte, so at most 255, and the zero still fits in the 256-byte title.
  header.title[cursor.overrun ? 0 : titleLength] = '\0';
  header.keyLength = ReadU16(cursor);
  header.fileCount = static_cast<std::int16_t>(ReadU16(cursor));
  // The count is read as signed: a stored 0xFFFF becomes -1 and is refused.
  if (cursor.overrun || header.fileCount < 0) {
    return HeaderStatus::Damaged;
  }
  if (header.fileCount > MAX_FILE_COUNT) {
    return HeaderStatus::TooManyFiles;
  }
  // All the name lengths come first, then all the names, then all the sizes, hence three separate
  // loops.
  for (int i = 0; i < header.fileCount; ++i) {
    header.files[i].nameLength = ReadU16(cursor);
    if (header.files[i].nameLength > MAX_STORED_NAME_LENGTH) {
      return HeaderStatus::Damaged;
    }
  }
  char scratch[MAX_STORED_NAME_LENGTH + 1];
  for (int i = 0; i < header.fileCount; ++i) {
    StoredFileEntry& file = header.files[i];
    CopyBytes(cursor, scratch, file.nameLength);
    if (cursor.overrun) {
      return HeaderStatus::Damaged;
    }
    UnscrambleName(file.name, scratch, nameKey, static_cast<std::int16_t>(file.nameLength), file.nameLength);
  }
  for (int i = 0; i < header.fileCount; ++i) {
    StoredFileEntry& file = header.files[i];
    file.size = ReadU32(cursor);
    // Computed without RoundUpToBlock, whose range ends at 0xFFFFFFF8.
    file.fill = static_cast<std::uint32_t>((8 - file.size % 8) % 8);
  }
  ReadU16(cursor);  // reservedWord
  SkipBytes(cursor, CHECK_BLOCK_LENGTH);
  if (cursor.overrun) {
    return HeaderStatus::Damaged;
  }
  // This cursor points into the open block and is of use only while that block stays open.
  header.data = cursor;
  return HeaderStatus::Ok;
}

bool LooksLikeContainerHeader(const ContainerContext& context) {
  if (context.blockHandle == 0 || context.blockSize == 0) {
    return false;
  }
  HeaderCursor cursor = StartHeaderCursor(context);
  SkipText(cursor);  // the banner
  if (cursor.overrun) {
    return false;
  }
  // Starts over because SkipToTitle walks from the beginning of the block, banner included.
  cursor = StartHeaderCursor(context);
  SkipToTitle(cursor);
  SkipText(cursor);
  const std::uint16_t keyLength = ReadU16(cursor);
  const auto fileCount = static_cast<std::int16_t>(ReadU16(cursor));
  return cursor.overrun || (keyLength >= 1 && keyLength <= CHECK_BLOCK_LENGTH && fileCount >= 0);
}

}  // namespace kovessa
