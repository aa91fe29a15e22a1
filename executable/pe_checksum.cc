/*
 * Computes the PE checksum, either while an image is written or by reading a finished one. Put
 * adds its bytes to the sum and then writes them, so the summed length doubles as the output
 * position. ReadPeChecksum feeds the same PeChecksum in pieces with the checksum field blanked; a
 * writer must put zeros there for the results to agree.
 */
#include "executable/pe_checksum.h"

#include <algorithm>
#include <vector>

#include "executable/pe_walker.h"

namespace kovessa {

namespace {
constexpr std::size_t kChunk = 64 * 1024;
}  // namespace

void PeChecksum::Add(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  // After an odd number of bytes the first new byte is the high half of a begun word. Adding 01,
  // then 02 03, gives 0x0001 + 0x0200 + 0x0003 = 0x0204, the same as adding all three at once.
  if ((length_ & 1) != 0 && size > 0) {
    sum_ += static_cast<std::uint64_t>(data[0]) << 8;
    i = 1;
  }
  std::uint64_t sum = 0;
  for (; i + 1 < size; i += 2) sum += static_cast<std::uint64_t>(data[i] | (data[i + 1] << 8));
  if (i < size) sum += data[i];
  sum_ += sum;
  length_ += size;
}

std::uint32_t PeChecksum::Value() const {
  // Carries gather in 64 bits and are folded on a copy, so adding may go on afterwards. 0x2FFFF
  // folds to 0x10001, then to 2.
  std::uint64_t sum = sum_;
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + length_);
}

bool ChecksummedOutput::Put(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  checksum_.Add(data, size);
  out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out_);
}

bool ChecksummedOutput::Zeros(std::uint64_t count) {
  static const std::uint8_t zeros[4096] = {};
  while (count > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
    if (!Put(zeros, piece)) return false;
    count -= piece;
  }
  return true;
}

// The comparison comes first because the unsigned difference would wrap to a huge count.
bool ChecksummedOutput::ZerosTo(std::uint64_t to) { return to >= position() && Zeros(to - position()); }

bool ChecksummedOutput::Copy(ByteReader& source, std::uint64_t from, std::uint64_t to) {
  if (from >= to) return true;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kChunk)));
  while (from < to) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, chunk.size()));
    if (!source.Read(from, chunk.data(), piece) || !Put(chunk.data(), piece)) return false;
    from += piece;
  }
  return true;
}

bool ReadPeChecksum(ByteReader& image, std::uint32_t& stored, std::uint32_t& computed) {
  std::uint32_t peOffset = 0;
  if (!ReadU32At(image, 0x3C, peOffset)) return false;
  // Behind "PE\0\0" come the 20-byte COFF header and the optional header.
  const std::uint64_t field = static_cast<std::uint64_t>(peOffset) + 24 + kPeOptChecksum;
  if (!ReadU32At(image, field, stored)) return false;
  PeChecksum checksum;
  std::vector<std::uint8_t> chunk(kChunk);
  for (std::uint64_t at = 0; at < image.Size();) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(image.Size() - at, chunk.size()));
    if (!image.Read(at, chunk.data(), piece)) return false;
    // The field counts as zero.
    for (std::uint64_t k = field; k < field + 4; ++k) {
      // Tested byte by byte because the field may straddle two pieces: at offset 65534, two of its
      // bytes fall in each.
      if (k >= at && k < at + piece) chunk[static_cast<std::size_t>(k - at)] = 0;
    }
    checksum.Add(chunk.data(), piece);
    at += piece;
  }
  computed = checksum.Value();
  return true;
}

}  // namespace kovessa
