// Why a file is not where it was to be (or, for `test`, why it is bad), in words, for the
// tool's messages.
#pragma once

#include "container/extract_all.h"

namespace kovessa::cli {

// "" for FileReason::None.
const char* DescribeReason(FileReason reason);

}  // namespace kovessa::cli
