// On Windows the tool carries the Windows program as its resource "STUB" (RCDATA), compiled in
// from the Kovessa.exe it was built with.
#include "platform/win32_windows.h"

#include "cli/embedded_stub.h"

namespace kovessa::cli {

bool EmbeddedStub(const std::uint8_t*& data, std::size_t& size) {
  data = nullptr;
  size = 0;
  HRSRC resource = FindResourceW(nullptr, L"STUB", MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (resource == nullptr) return false;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (loaded == nullptr) return false;
  data = static_cast<const std::uint8_t*>(LockResource(loaded));
  size = SizeofResource(nullptr, resource);
  return data != nullptr && size != 0;
}

}  // namespace kovessa::cli
