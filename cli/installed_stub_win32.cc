// On Windows the tool takes the stub it carries: Windows does not tell "kovessa.exe" from
// "Kovessa.exe", so the program cannot lie beside the tool under its own name.
#include "cli/installed_stub.h"

namespace kovessa::cli {

std::string InstalledStubPath() { return ""; }

}  // namespace kovessa::cli
