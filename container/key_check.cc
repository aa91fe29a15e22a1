/*
 * Pads a typed key to a fixed width, packs it into cipher bytes and tests it against the header's
 * check block. CheckKey needs the zero byte that PadKey puts behind the key, because it compares
 * both sides as texts. It walks the header field by field, stores what it found in the context,
 * then packs the key, keys the cipher and deciphers the block in place.
 */
#include "container/key_check.h"

#include <cstring>

#include "container/container_context.h"
#include "container/header_cursor.h"

namespace kovessa {

void PadKey(char keyBuffer[KEY_BUFFER_SIZE]) {
  std::size_t length = 0;
  while (length < PADDED_KEY_LENGTH && keyBuffer[length] != '\0') {
    ++length;
  }
  for (std::size_t i = length; i < PADDED_KEY_LENGTH; ++i) {
    keyBuffer[i] = ' ';
  }
  keyBuffer[PADDED_KEY_LENGTH] = '\0';
}

void PackKey(std::uint8_t* destination, const std::uint8_t* paddedKey, std::uint16_t keyLength) {
  if (keyLength == 4 || keyLength == 5 || keyLength == 7) {
    // The low keyLength bits of the first eight bytes, b0 first and each most significant bit
    // first, make one string of 8 * keyLength bits, cut into keyLength bytes.
    const std::uint64_t lowBits = (1u << keyLength) - 1;
    std::uint64_t bits = 0;
    // At most 56 bits gather here, so 64 are enough. With length 4, 'A' (0x41) and 'B' (0x42)
    // leave 1 and 2, making the first packed byte 0x12.
    for (int i = 0; i < 8; ++i) {
      bits = (bits << keyLength) | (paddedKey[i] & lowBits);
    }
    for (int i = 0; i < keyLength; ++i) {
      destination[i] = static_cast<std::uint8_t>(bits >> (8 * (keyLength - 1 - i)));
    }
  } else {
    std::memcpy(destination, paddedKey, keyLength);
  }
  destination[keyLength] = 0;
}

KeyVerdict CheckKey(const std::uint8_t* paddedKey, ContainerContext& context) {
  if (context.blockHandle == 0) {
    return KeyVerdict::Rejected;
  }
  HeaderCursor cursor = StartHeaderCursor(context);
  SkipToTitle(cursor);
  SkipText(cursor);
  const std::uint16_t keyLength = ReadU16(cursor);
  const auto fileCount = static_cast<std::int16_t>(ReadU16(cursor));
  // Tested before use: the count drives the loop below, and the key length decides how far PackKey
  // writes. A stored count of 0xFFFF reads as -1 and is refused.
  if (cursor.overrun || keyLength < 1 || keyLength > MAX_KEY_LENGTH || fileCount < 0 ||
      fileCount > MAX_FILE_COUNT) {
    return KeyVerdict::Damaged;
  }
  std::size_t namesLength = 0;
  for (int i = 0; i < fileCount; ++i) {
    namesLength += ReadU16(cursor);
  }
  SkipBytes(cursor, namesLength);
  SkipBytes(cursor, 4u * static_cast<std::size_t>(fileCount));  // storedSizes
  ReadU16(cursor);                                             // reservedWord
  // Read into a local first, so a header that ends early leaves the context's fields as they were.
  std::uint8_t checkBlock[CHECK_BLOCK_LENGTH];
  CopyBytes(cursor, checkBlock, CHECK_BLOCK_LENGTH);
  if (cursor.overrun) {
    return KeyVerdict::Damaged;
  }

  context.keyLength = keyLength;
  context.fileCount = fileCount;
  std::memcpy(context.checkBlock, checkBlock, CHECK_BLOCK_LENGTH);
  context.checkBlock[CHECK_BLOCK_LENGTH] = 0;
  PackKey(context.cipherKey, paddedKey, keyLength);
  BlowfishSetKey(context.cipher, context.cipherKey, keyLength);
  DecryptBuffer(context.cipher, context.checkBlock, context.checkBlock, CHECK_BLOCK_LENGTH);
  // Compared as zero-terminated texts: a zero byte among the deciphered bytes rejects the key.
  const bool equal = std::strcmp(reinterpret_cast<const char*>(paddedKey),
                                 reinterpret_cast<const char*>(context.checkBlock)) == 0;
  return equal ? KeyVerdict::Accepted : KeyVerdict::Rejected;
}

}  // namespace kovessa
