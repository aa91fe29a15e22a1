// A core file that reaches above the core twice.
#include "seams/seam.h"

#include <vector>
#include <unistd.h>

#include "platform/posix_file_system.h"
