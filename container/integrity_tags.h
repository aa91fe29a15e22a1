// How the integrity record's tags are made. Every tag is an HMAC-SHA-256 under one key, derived
// with HKDF-SHA-256 from the record's random salt and the padded key (the 16 bytes the check
// block holds); each tag's input begins with a label of its own, so no tag can stand in for
// another:
//
// - the header: "header", then the header bytes;
// - a stored file: its stored bytes (as they lie in the stream, enciphered, with their fill)
//   are cut into pieces of INTEGRITY_PIECE_SIZE, each piece tagged over "piece", the file's
//   number (u16), the piece's number (u32) and its bytes; the file's tag is over "file", its
//   number (u16), its stored length (u64) and its pieces' tags in order. Pieces let a reader
//   check one large file on several threads at once;
// - the record: "record", then its bytes before its own tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "container/integrity_record.h"
#include "container/wipe_bytes.h"
#include "seams/integrity_primitives.h"

namespace kovessa {

constexpr std::uint64_t INTEGRITY_PIECE_SIZE = std::uint64_t{1} << 20;  // a multiple of 8

// The key of one record, wiped when it goes.
struct IntegrityKey {
  std::uint8_t bytes[INTEGRITY_KEY_SIZE] = {};
  ~IntegrityKey() { Wipe(); }
  void Wipe() { WipeBytes(bytes, sizeof bytes); }
};

// The record key from its salt and the 16 bytes of the padded key.
bool DeriveIntegrityKey(IntegrityPrimitives& primitives, const std::uint8_t* salt, const std::uint8_t* paddedKey,
                        IntegrityKey& key);

bool HeaderTag(IntegrityPrimitives& primitives, const IntegrityKey& key, const std::uint8_t* header, std::size_t size,
               IntegrityTag& tag);
bool RecordTag(IntegrityPrimitives& primitives, const IntegrityKey& key, const std::vector<std::uint8_t>& recordBytes,
               IntegrityTag& tag);

inline std::uint32_t IntegrityPieceCount(std::uint64_t storedLength) {
  return static_cast<std::uint32_t>((storedLength + INTEGRITY_PIECE_SIZE - 1) / INTEGRITY_PIECE_SIZE);
}

// A piece's tag in progress, its label and numbers already given; null when the library fails.
std::unique_ptr<IntegrityMac> StartPieceMac(IntegrityPrimitives& primitives, const IntegrityKey& key, int file,
                                            std::uint32_t piece);
bool FileTag(IntegrityPrimitives& primitives, const IntegrityKey& key, int file, std::uint64_t storedLength,
             const std::vector<IntegrityTag>& pieceTags, IntegrityTag& tag);

// Whether two tags are equal, in a time that does not depend on where they differ.
bool SameTag(const IntegrityTag& a, const IntegrityTag& b);

// One file's tag from its stored bytes given in order, in runs of any size.
class StoredBytesTagger {
 public:
  StoredBytesTagger(IntegrityPrimitives& primitives, const IntegrityKey& key) : primitives_(primitives), key_(key) {}
  void Begin(int file, std::uint64_t storedLength);
  void Update(const std::uint8_t* data, std::size_t size);
  // False when the library failed, or the bytes given were not the announced length.
  bool Finish(IntegrityTag& tag);

 private:
  bool ClosePiece();

  IntegrityPrimitives& primitives_;
  const IntegrityKey& key_;
  int file_ = 0;
  std::uint64_t length_ = 0;
  std::uint64_t given_ = 0;
  std::uint64_t inPiece_ = 0;
  std::unique_ptr<IntegrityMac> piece_;
  std::vector<IntegrityTag> pieceTags_;
  bool failed_ = false;
};

}  // namespace kovessa
