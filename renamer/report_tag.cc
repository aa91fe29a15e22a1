/*
 * Hashes 16-bit units byte by byte into a nonzero tag.
 */
#include "renamer/report_tag.h"

namespace kovessa {

std::uint32_t RenameReportTag(const std::uint16_t* units, std::size_t count) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < count; ++i) {
    // Low byte first: 0x8140 feeds 0x40, then 0x81.
    hash = (hash ^ (units[i] & 0xFFu)) * 16777619u;
    hash = (hash ^ (units[i] >> 8)) * 16777619u;
  }
  return hash == 0 ? 1 : hash;
}

}  // namespace kovessa
