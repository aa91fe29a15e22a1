// The tool's entry on POSIX: the arguments are the host's bytes, UTF-8 as file names are.
#include "cli/tool.h"

int main(int argc, char** argv) { return kovessa::cli::RunTool(argc, argv); }
