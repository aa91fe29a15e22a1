// The tool's entry on POSIX: the arguments are the host's bytes, UTF-8 as file names are.
#include "cli/tool.h"
#include "platform/temporary_registry.h"

int main(int argc, char** argv) {
  // Temporary files never outlive the process, however it is ended, and passing a file size
  // limit is a write error like any other.
  kovessa::InstallCleanupOnSignals();
  return kovessa::cli::RunTool(argc, argv);
}
