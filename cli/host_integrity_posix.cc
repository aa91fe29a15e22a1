#include "cli/host_integrity.h"

#include "executable/executable_block_source.h"
#include "platform/openssl_integrity.h"

namespace kovessa::cli {

std::unique_ptr<IntegrityPrimitives> MakeHostIntegrity() { return MakeOpenSslIntegrity(); }

bool BlocksReadConcurrently(BlockSource& blocks) { return dynamic_cast<ExecutableBlockSource*>(&blocks) != nullptr; }

}  // namespace kovessa::cli
