/*
 * Keeps at most one block open in the context. OpenBlock gives back the previous block before
 * acquiring another, and CloseBlock returns it to the source it came from, which must therefore
 * outlive it.
 */
#include "container/container_context.h"

#include "container/name_key.h"

namespace kovessa {

ContainerContext::ContainerContext() : nameKey(BuildNameKey()) {}

int OpenBlock(ContainerContext& context, BlockSource& instance, const char* name, const char* type) {
  CloseBlock(context);
  BlockView view = instance.Acquire(name, type);
  if (view.handle == 0) {
    return 0;
  }
  // The handle is already held at this point, so the unusable view has to be released before
  // failing.
  if (view.data == nullptr && view.size != 0) {
    instance.Release(view);
    return 0;
  }
  context.blockHandle = view.handle;
  context.blockData = view.data;
  context.blockSize = view.size;
  context.blockSource = &instance;
  return 1;
}

void CloseBlock(ContainerContext& context) {
  if (context.blockHandle == 0) {
    return;
  }
  BlockView view;
  view.data = context.blockData;
  view.size = context.blockSize;
  view.handle = context.blockHandle;
  context.blockSource->Release(view);
  context.blockHandle = 0;
  context.blockData = nullptr;
  context.blockSize = 0;
  context.blockSource = nullptr;
}

}  // namespace kovessa
