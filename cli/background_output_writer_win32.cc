// The Windows build of the tool is made without a thread library: decoded data is written on
// the extraction's thread.
#include "cli/background_output_writer.h"

namespace kovessa::cli {

std::unique_ptr<OutputWriterMaker> MakeBackgroundOutputWriterMaker(FileSystem&, int) { return nullptr; }

}  // namespace kovessa::cli
