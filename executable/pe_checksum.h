// The PE checksum: 16-bit little-endian words added with end-around carry, the checksum field
// itself counting as zero, plus the file length; and an output that keeps it while an image is
// written front to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "executable/resource_reader.h"

namespace kovessa {

// Bytes may be added in pieces of any size.
class PeChecksum {
 public:
  void Add(const std::uint8_t* data, std::size_t size);
  std::uint32_t Value() const;
  std::uint64_t length() const { return length_; }

 private:
  std::uint64_t sum_ = 0;
  std::uint64_t length_ = 0;
};

// Sequential output of an image with its checksum kept on the way.
class ChecksummedOutput {
 public:
  explicit ChecksummedOutput(std::ostream& out) : out_(out) {}
  bool Put(const std::uint8_t* data, std::size_t size);
  bool Zeros(std::uint64_t count);
  // Zeros up to `position`; false when the output is already past it.
  bool ZerosTo(std::uint64_t position);
  // The bytes [from, to) of `source`.
  bool Copy(ByteReader& source, std::uint64_t from, std::uint64_t to);
  std::uint64_t position() const { return checksum_.length(); }
  const PeChecksum& checksum() const { return checksum_; }
  std::ostream& stream() { return out_; }

 private:
  std::ostream& out_;
  PeChecksum checksum_;
};

// Reads the checksum field of a PE image (found through the DOS header's offset of the PE
// headers) and computes the checksum of its bytes. False when the field cannot be read.
bool ReadPeChecksum(ByteReader& image, std::uint32_t& stored, std::uint32_t& computed);

}  // namespace kovessa
