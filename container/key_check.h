// Turning a typed key into the container's cipher key, and testing it against the check block.
//
// The padded key is the typed text (at most 16 bytes, code page 932) followed by blanks up to
// 16 bytes and a zero byte. The check block in the header is that padded key enciphered under
// the cipher key packed from it; a key is accepted exactly when the block deciphers to it.
#pragma once

#include <cstdint>

namespace kovessa {

struct ContainerContext;

constexpr int PADDED_KEY_LENGTH = 16;
constexpr int KEY_BUFFER_SIZE = PADDED_KEY_LENGTH + 1;
constexpr int MAX_KEY_LENGTH = 16;

// `keyBuffer` holds a zero-terminated text; only its first 16 bytes count. Afterwards it holds
// exactly 16 bytes (blank-filled) and a zero at index 16.
void PadKey(char keyBuffer[KEY_BUFFER_SIZE]);

// Writes `keyLength` (1..16) bytes of cipher key and a zero behind them into `destination`
// (which holds at least keyLength + 1 bytes). Lengths 4, 5 and 7 pack the low 4, 5 or 7 bits of
// the first eight padded-key bytes; every other length copies the first keyLength bytes.
void PackKey(std::uint8_t* destination, const std::uint8_t* paddedKey, std::uint16_t keyLength);

enum class KeyVerdict {
  Rejected = 0,  // wrong key, or no block open
  Accepted = 1,  // the cipher is now keyed for the extraction
  Damaged = 2,   // the header cannot be walked, or its key length lies outside 1..16
};

// Walks the header of the open "BLOCK0", stores keyLength, fileCount and checkBlock in the
// context, keys the cipher and compares. On Damaged the cipher is not keyed and cipherKey is
// not touched.
KeyVerdict CheckKey(const std::uint8_t* paddedKey, ContainerContext& context);

}  // namespace kovessa
