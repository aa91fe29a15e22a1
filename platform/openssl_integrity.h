// The integrity seam over OpenSSL's libcrypto: HMAC and HKDF through its EVP interfaces, random
// bytes from its generator.
#pragma once

#include <memory>

#include "seams/integrity_primitives.h"

namespace kovessa {

std::unique_ptr<IntegrityPrimitives> MakeOpenSslIntegrity();

}  // namespace kovessa
