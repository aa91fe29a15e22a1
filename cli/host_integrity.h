// The integrity seam of this host: OpenSSL's libcrypto on POSIX, Windows CNG on Windows.
#pragma once

#include <memory>

#include "seams/block_source.h"
#include "seams/integrity_primitives.h"

namespace kovessa::cli {

std::unique_ptr<IntegrityPrimitives> MakeHostIntegrity();

// Whether `blocks` may be read from several threads at once on this host: an executable read
// with pread on POSIX; on Windows, where a read at an offset moves the file's one position,
// no source.
bool BlocksReadConcurrently(BlockSource& blocks);

}  // namespace kovessa::cli
