/*
 * Makes and compares the tags of an integrity record, using one derived key. A file's stored bytes
 * are tagged in two levels: each piece gets a tag, and the file's tag covers its number, its
 * length and the piece tags in order. StoredBytesTagger does this for bytes that arrive in runs of
 * any size; it needs Begin first, then Update until the stored length is reached, then Finish.
 */
#include "container/integrity_tags.h"

#include <algorithm>
#include <cstring>

namespace kovessa {

namespace {

constexpr std::uint8_t KEY_INFO[] = "kovessa integrity record 1";

void Label(IntegrityMac& mac, const char* label) {
  // With its zero byte, so that no label is the start of another.
  mac.Update(reinterpret_cast<const std::uint8_t*>(label), std::strlen(label) + 1);
}

void Number(IntegrityMac& mac, std::uint64_t value, int bytes) {
  std::uint8_t le[8];
  // Lowest byte first: 258 in 2 bytes gives 02 01.
  for (int i = 0; i < bytes; ++i) le[i] = static_cast<std::uint8_t>(value >> (8 * i));
  mac.Update(le, static_cast<std::size_t>(bytes));
}

bool FinishMac(std::unique_ptr<IntegrityMac>& mac, IntegrityTag& tag) {
  const bool done = mac != nullptr && mac->Finish(tag.data());
  // Dropped on failure as well; after ClosePiece the null piece_ makes Update start a new MAC for
  // the next piece.
  mac.reset();
  return done;
}

}  // namespace

bool DeriveIntegrityKey(IntegrityPrimitives& primitives, const std::uint8_t* salt, const std::uint8_t* paddedKey,
                        IntegrityKey& key) {
  // The - 1 leaves out the text's closing zero byte, which Label, by contrast, includes.
  return primitives.DeriveKey(salt, INTEGRITY_SALT_SIZE, paddedKey, 16, KEY_INFO, sizeof KEY_INFO - 1, key.bytes);
}

bool HeaderTag(IntegrityPrimitives& primitives, const IntegrityKey& key, const std::uint8_t* header, std::size_t size,
               IntegrityTag& tag) {
  std::unique_ptr<IntegrityMac> mac = primitives.StartMac(key.bytes, sizeof key.bytes);
  if (mac == nullptr) return false;
  Label(*mac, "header");
  mac->Update(header, size);
  return FinishMac(mac, tag);
}

bool RecordTag(IntegrityPrimitives& primitives, const IntegrityKey& key, const std::vector<std::uint8_t>& recordBytes,
               IntegrityTag& tag) {
  // A shorter record would make the subtraction below wrap round to a huge size.
  if (recordBytes.size() < INTEGRITY_TAG_SIZE) return false;
  std::unique_ptr<IntegrityMac> mac = primitives.StartMac(key.bytes, sizeof key.bytes);
  if (mac == nullptr) return false;
  Label(*mac, "record");
  // Leaves out the last tag, so a record can be serialized before its recordTag is known and
  // tagged afterwards.
  mac->Update(recordBytes.data(), recordBytes.size() - INTEGRITY_TAG_SIZE);
  return FinishMac(mac, tag);
}

std::unique_ptr<IntegrityMac> StartPieceMac(IntegrityPrimitives& primitives, const IntegrityKey& key, int file,
                                            std::uint32_t piece) {
  std::unique_ptr<IntegrityMac> mac = primitives.StartMac(key.bytes, sizeof key.bytes);
  if (mac == nullptr) return nullptr;
  Label(*mac, "piece");
  // With the file and piece numbers in the MAC, equal bytes in different places give different
  // tags.
  Number(*mac, static_cast<std::uint64_t>(file), 2);
  Number(*mac, piece, 4);
  return mac;
}

bool FileTag(IntegrityPrimitives& primitives, const IntegrityKey& key, int file, std::uint64_t storedLength,
             const std::vector<IntegrityTag>& pieceTags, IntegrityTag& tag) {
  std::unique_ptr<IntegrityMac> mac = primitives.StartMac(key.bytes, sizeof key.bytes);
  if (mac == nullptr) return false;
  Label(*mac, "file");
  Number(*mac, static_cast<std::uint64_t>(file), 2);
  Number(*mac, storedLength, 8);
  for (const IntegrityTag& piece : pieceTags) mac->Update(piece.data(), piece.size());
  return FinishMac(mac, tag);
}

bool SameTag(const IntegrityTag& a, const IntegrityTag& b) {
  std::uint8_t difference = 0;
  // No early exit: the loop passes over each byte, so its length does not tell where the tags
  // first differ.
  for (std::size_t i = 0; i < a.size(); ++i) difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

void StoredBytesTagger::Begin(int file, std::uint64_t storedLength) {
  file_ = file;
  length_ = storedLength;
  given_ = 0;
  inPiece_ = 0;
  piece_.reset();
  pieceTags_.clear();
  failed_ = false;
}

bool StoredBytesTagger::ClosePiece() {
  IntegrityTag tag;
  if (!FinishMac(piece_, tag)) return false;
  pieceTags_.push_back(tag);
  inPiece_ = 0;
  return true;
}

void StoredBytesTagger::Update(const std::uint8_t* data, std::size_t size) {
  while (size > 0 && !failed_) {
    if (given_ >= length_) {
      failed_ = true;
      return;
    }
    if (piece_ == nullptr) {
      piece_ = StartPieceMac(primitives_, key_, file_, static_cast<std::uint32_t>(pieceTags_.size()));
      if (piece_ == nullptr) {
        failed_ = true;
        return;
      }
    }
    // Stops at the piece's end or the file's end, whichever is nearer. With pieces of 100 bytes
    // and a length of 250, one call with 250 bytes makes runs of 100, 100 and 50, each closing its
    // piece.
    const std::uint64_t room = std::min(INTEGRITY_PIECE_SIZE - inPiece_, length_ - given_);
    const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
    piece_->Update(data, run);
    data += run;
    size -= run;
    given_ += run;
    inPiece_ += run;
    if ((inPiece_ == INTEGRITY_PIECE_SIZE || given_ == length_) && !ClosePiece()) failed_ = true;
  }
}

bool StoredBytesTagger::Finish(IntegrityTag& tag) {
  // Too few bytes fail here, too many already in Update. A length of 0 passes without any Update
  // and gives a tag over no pieces.
  if (failed_ || given_ != length_) return false;
  return FileTag(primitives_, key_, file_, length_, pieceTags_, tag);
}

}  // namespace kovessa
