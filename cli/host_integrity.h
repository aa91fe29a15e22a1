// The integrity seam of this host: OpenSSL's libcrypto on POSIX, Windows CNG on Windows.
#pragma once

#include <memory>

#include "seams/integrity_primitives.h"

namespace kovessa::cli {

std::unique_ptr<IntegrityPrimitives> MakeHostIntegrity();

}  // namespace kovessa::cli
