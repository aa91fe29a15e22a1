// Property: the integrity record parser reads any bytes without reading outside them, and a
// record it accepts is exactly the bytes it writes back: every byte of the input has its place.
//
// Input: the record's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "container/integrity_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  // A copy of exactly `size` bytes, so that the sanitizers see any read past them.
  std::vector<std::uint8_t> bytes(data, data + size);
  IntegrityRecord record;
  const RecordParse parse = ParseIntegrityRecord(bytes.data(), bytes.size(), record);
  if (parse != RecordParse::Ok) {
    if (!record.fileTags.empty()) std::abort();
    return 0;
  }
  if (size != IntegrityRecordSize(record.fileTags.size())) std::abort();
  const std::vector<std::uint8_t> again = SerializeIntegrityRecord(record);
  if (again != bytes) std::abort();
  return 0;
}
