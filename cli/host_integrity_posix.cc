#include "cli/host_integrity.h"

#include "platform/openssl_integrity.h"

namespace kovessa::cli {

std::unique_ptr<IntegrityPrimitives> MakeHostIntegrity() { return MakeOpenSslIntegrity(); }

}  // namespace kovessa::cli
