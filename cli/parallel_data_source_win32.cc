// The Windows build of the tool is made without a thread library: it always takes the plain
// road.
#include "cli/parallel_data_source.h"

namespace kovessa::cli {

int DefaultExtractThreads() { return 1; }

std::unique_ptr<DataSourceMaker> MakeParallelDataSourceMaker(int) { return nullptr; }

}  // namespace kovessa::cli
