#include "shell/shell_state.h"

#include "cipher/blowfish.h"

namespace kovessa {

ContainerContext container;
Win32FileSystem fileSystem;
MainWindowState mainWindow;
int exiting = 0;

void WipeContainerKey(ContainerContext& context) {
  SecureZeroMemory(context.checkBlock, sizeof context.checkBlock);
  SecureZeroMemory(context.cipherKey, sizeof context.cipherKey);
  BlowfishWipe(context.cipher);
}

}  // namespace kovessa
