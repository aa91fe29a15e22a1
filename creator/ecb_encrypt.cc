#include "creator/ecb_encrypt.h"

namespace kovessa {

namespace {

std::uint32_t LoadHalf(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void StoreHalf(std::uint8_t* bytes, std::uint32_t v) {
  bytes[0] = static_cast<std::uint8_t>(v);
  bytes[1] = static_cast<std::uint8_t>(v >> 8);
  bytes[2] = static_cast<std::uint8_t>(v >> 16);
  bytes[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

void EncryptBuffer(const BlowfishContext& context, const std::uint8_t* source,
                   std::uint8_t* destination, std::uint32_t count) {
  for (std::uint32_t done = 0; count - done >= 8; done += 8) {
    std::uint32_t left = LoadHalf(source + done);
    std::uint32_t right = LoadHalf(source + done + 4);
    BlowfishEncryptBlock(context, left, right);
    StoreHalf(destination + done, left);
    StoreHalf(destination + done + 4, right);
  }
}

}  // namespace kovessa
