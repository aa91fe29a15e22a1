// The whole container header read into tables: what the extraction walks before any data, and
// what a listing shows without the container key (names and sizes need only the name key).
#pragma once

#include <cstdint>

#include "container/container_context.h"
#include "container/header_cursor.h"

namespace kovessa {

constexpr int NAME_ENTRY_SIZE = 260;

struct StoredFileEntry {
  char name[NAME_ENTRY_SIZE];  // unscrambled, zero-terminated (an embedded zero ends it early)
  std::uint16_t nameLength;    // the stored length in bytes, at most 255
  std::uint32_t size;          // plain stored bytes (the LZSS stream when compressed)
  std::uint32_t fill;          // bytes that round the size up to whole cipher blocks, 0 to 7
};

struct ContainerHeader {
  std::uint16_t flags;
  bool compressed;
  char title[256];  // the whole title text, zero-terminated
  std::uint16_t keyLength;
  std::int16_t fileCount;
  StoredFileEntry files[MAX_FILE_COUNT];
  HeaderCursor data;  // at the first data byte
};

// The bytes a stored file takes in the data stream: its stored bytes and their fill.
inline std::uint64_t StoredLength(const StoredFileEntry& file) { return std::uint64_t{file.size} + file.fill; }

// The bytes of the data stream behind the header: every stored file's.
inline std::uint64_t DataLength(const ContainerHeader& header) {
  std::uint64_t length = 0;
  for (int i = 0; i < header.fileCount; ++i) length += StoredLength(header.files[i]);
  return length;
}

enum class HeaderStatus {
  Ok = 0,
  NoBlock,  // no block is open
  Damaged,  // the header runs past the block, declares a negative file count, or a name
            // longer than 255 bytes
  TooManyFiles,  // the header declares more than MAX_FILE_COUNT files
};

// Walks the header of the open "BLOCK0" into `header`, unscrambling names with `nameKey`.
HeaderStatus ReadContainerHeader(const ContainerContext& context, const char* nameKey, ContainerHeader& header);

// Whether the open "BLOCK0" could begin a container header: it is not empty, its first text
// (the banner) ends within it, its key length lies within what a container holds (1 to 16) and
// its file count is not negative (a count above MAX_FILE_COUNT is a container that breaks the
// format's limit, not another kind of file). Arbitrary bytes almost never pass. A block that
// ends after the banner but before the file count cannot be judged and passes: it is taken for
// a cut, damaged container. For telling a file that holds no container from a damaged one.
bool LooksLikeContainerHeader(const ContainerContext& context);

}  // namespace kovessa
