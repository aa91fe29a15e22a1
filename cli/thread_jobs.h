// Jobs run on threads of their own, for packing: every job on a thread, all joined before the
// call returns. The Windows build of the tool has no thread library and runs them in turn.
#pragma once

#include "creator/container_packer.h"

namespace kovessa::cli {

JobRunner MakeThreadJobRunner();

}  // namespace kovessa::cli
