#pragma once

namespace kovessa::cli {

// Runs the tool on its command line, as UTF-8 arguments; returns the exit status.
int RunTool(int argc, char** argv);

}  // namespace kovessa::cli
