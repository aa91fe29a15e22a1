#pragma once

#include <cstdint>

#include "cipher/blowfish.h"

namespace kovessa {

// ECB encryption with the same byte order as DecryptBuffer (halves little-endian). `count` is a
// multiple of 8. In place when source == destination.
void EncryptBuffer(const BlowfishContext& context, const std::uint8_t* source,
                   std::uint8_t* destination, std::uint32_t count);

}  // namespace kovessa
