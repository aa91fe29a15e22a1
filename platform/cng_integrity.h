// The integrity seam over Windows CNG (bcrypt.dll): HMAC-SHA-256 through BCryptCreateHash with
// a keyed SHA-256 provider, random bytes from BCryptGenRandom.
#pragma once

#include <memory>

#include "seams/integrity_primitives.h"

namespace kovessa {

std::unique_ptr<IntegrityPrimitives> MakeCngIntegrity();

}  // namespace kovessa
