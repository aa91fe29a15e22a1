// Jobs run on threads of their own, for packing: every job on a thread, all joined before the
// call returns.
#pragma once

#include "creator/container_packer.h"

namespace kovessa::engine {

JobRunner MakeThreadJobRunner();

}  // namespace kovessa::engine
