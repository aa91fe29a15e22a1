#include "cli/host_integrity.h"

#include "platform/cng_integrity.h"

namespace kovessa::cli {

std::unique_ptr<IntegrityPrimitives> MakeHostIntegrity() { return MakeCngIntegrity(); }

bool BlocksReadConcurrently(BlockSource&) { return false; }

}  // namespace kovessa::cli
