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
  if (context.cipher.pArray != nullptr) {
    SecureZeroMemory(context.cipher.pArray.get(), BLOWFISH_P_WORDS * sizeof(std::uint32_t));
  }
  if (context.cipher.sBoxes != nullptr) {
    SecureZeroMemory(context.cipher.sBoxes.get(), BLOWFISH_S_WORDS * sizeof(std::uint32_t));
  }
}

}  // namespace kovessa
