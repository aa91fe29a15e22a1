/*
 * Turns an integrity record into bytes and back, field by field in one fixed order that both
 * directions must share. Parsing checks the form only: it compares no tag, so a result of Ok does
 * not show that the contents are authentic.
 */
#include "container/integrity_record.h"

#include <algorithm>
#include <cstring>

namespace kovessa {

namespace {

constexpr std::uint8_t MAGIC[4] = {'K', 'V', 'I', 'R'};

std::uint16_t LoadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

template <std::size_t N>
void PutBytes(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Copies N bytes and returns the place after them. It has no bound of its own, so the caller must
// have checked the size.
template <std::size_t N>
const std::uint8_t* TakeBytes(const std::uint8_t* from, std::array<std::uint8_t, N>& bytes) {
  std::copy(from, from + N, bytes.begin());
  return from + N;
}

}  // namespace

RecordParse ParseIntegrityRecord(const std::uint8_t* data, std::size_t size, IntegrityRecord& record) {
  record = IntegrityRecord{};
  if (data == nullptr || size < sizeof MAGIC + 2 || std::memcmp(data, MAGIC, sizeof MAGIC) != 0) {
    return RecordParse::Damaged;
  }
  // Judged before the full size, since another version may have another length: six bytes with the
  // magic and version 2 give UnknownVersion, not Damaged.
  if (LoadU16(data + 4) != INTEGRITY_RECORD_VERSION) return RecordParse::UnknownVersion;
  if (size < INTEGRITY_RECORD_FIXED_SIZE) return RecordParse::Damaged;
  const std::uint8_t* at = data + 6;
  at = TakeBytes(at, record.salt);
  const std::size_t count = LoadU16(at);
  at += 2;
  // With 32-byte tags, a count of 3 calls for exactly 88 + 96 = 184 bytes. The resize and the
  // copies below rely on this test.
  if (size != IntegrityRecordSize(count)) return RecordParse::Damaged;
  at = TakeBytes(at, record.headerTag);
  record.fileTags.resize(count);
  for (IntegrityTag& tag : record.fileTags) at = TakeBytes(at, tag);
  TakeBytes(at, record.recordTag);
  return RecordParse::Ok;
}

std::vector<std::uint8_t> SerializeIntegrityRecord(const IntegrityRecord& record) {
  std::vector<std::uint8_t> out(MAGIC, MAGIC + sizeof MAGIC);
  out.reserve(IntegrityRecordSize(record.fileTags.size()));
  PutU16(out, INTEGRITY_RECORD_VERSION);
  PutBytes(out, record.salt);
  PutU16(out, static_cast<std::uint16_t>(record.fileTags.size()));
  PutBytes(out, record.headerTag);
  for (const IntegrityTag& tag : record.fileTags) PutBytes(out, tag);
  PutBytes(out, record.recordTag);
  return out;
}

}  // namespace kovessa
