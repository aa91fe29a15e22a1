// The integrity record: a small resource that `pack` writes beside the container's blocks, in a
// place no reader of the blocks looks (its own resource type in an executable, a file of its
// own name in a folder of block files). It lets a reader who has the key tell whether the
// header or a stored file changed since the container was made.
//
// Layout of version 1 (integers little-endian):
//
// | bytes  | field                                                                 |
// |--------|-----------------------------------------------------------------------|
// | 4      | "KVIR"                                                                |
// | 2      | version, 1                                                            |
// | 16     | salt, random                                                          |
// | 2      | N, the number of stored files (as in the header)                      |
// | 32     | tag of the header bytes (stream offset 0 to the end of the check block) |
// | 32 x N | tag of each stored file's stored bytes, file 0 first                  |
// | 32     | tag of every byte of the record before it                             |
//
// How the tags are made is in integrity_tags.h. The parser below reads outside input: it
// checks the magic, the version and that the size is exactly what N calls for, on any bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "seams/integrity_primitives.h"

namespace kovessa {

// Where the record lies: the resource type and name in an executable; in a folder of block
// files, the file named INTEGRITY_RECORD_TYPE.
constexpr const char INTEGRITY_RECORD_TYPE[] = "INTEGRITY";
constexpr const char INTEGRITY_RECORD_NAME[] = "RECORD";

constexpr std::uint16_t INTEGRITY_RECORD_VERSION = 1;
constexpr std::size_t INTEGRITY_SALT_SIZE = 16;
constexpr std::size_t INTEGRITY_RECORD_FIXED_SIZE = 4 + 2 + INTEGRITY_SALT_SIZE + 2 + 2 * INTEGRITY_TAG_SIZE;

using IntegrityTag = std::array<std::uint8_t, INTEGRITY_TAG_SIZE>;

struct IntegrityRecord {
  std::array<std::uint8_t, INTEGRITY_SALT_SIZE> salt{};
  IntegrityTag headerTag{};
  std::vector<IntegrityTag> fileTags;
  IntegrityTag recordTag{};
};

enum class RecordParse {
  Ok = 0,
  Damaged,         // not a record: no magic, cut short, or a size other than its count gives
  UnknownVersion,  // a record of a version this reader does not know
};

// The record's size for `fileCount` files.
inline std::size_t IntegrityRecordSize(std::size_t fileCount) {
  return INTEGRITY_RECORD_FIXED_SIZE + fileCount * INTEGRITY_TAG_SIZE;
}

// Reads `size` bytes at `data` (any bytes, any size) into `record`.
RecordParse ParseIntegrityRecord(const std::uint8_t* data, std::size_t size, IntegrityRecord& record);

// The record's bytes; the record tag is written as it stands in `record`.
std::vector<std::uint8_t> SerializeIntegrityRecord(const IntegrityRecord& record);

}  // namespace kovessa
