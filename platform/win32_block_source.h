// Blocks as resources of a loaded module (the running program's own "ZEFAFILE" resources).
#pragma once

#include "platform/win32_windows.h"

#include "seams/block_source.h"

namespace kovessa {

class Win32BlockSource : public BlockSource {
 public:
  explicit Win32BlockSource(HINSTANCE module) : module_(module) {}

  // FindResource, LoadResource, LockResource and SizeofResource on the module. Names and
  // types are ASCII ("BLOCK0", "ZEFAFILE") or "#number".
  BlockView Acquire(const char* name, const char* type) override;
  // Resources of a loaded module stay mapped as long as the module; nothing to free.
  void Release(const BlockView& view) override;

 private:
  HINSTANCE module_;
  std::uint32_t nextHandle_ = 1;
};

}  // namespace kovessa
