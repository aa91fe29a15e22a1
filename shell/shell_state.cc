/*
 * Defines the program's shared globals; container names the context inside containerSession.
 */
#include "shell/shell_state.h"

namespace kovessa {

ContainerSession containerSession;
ContainerContext& container = containerSession.context;
Win32FileSystem fileSystem;
MainWindowState mainWindow;

}  // namespace kovessa
