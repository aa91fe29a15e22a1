/*
 * Looks up a resource by name and type and returns a view straight into the mapped module instead
 * of a copy, so the view lasts as long as the module stays loaded.
 */
#include "platform/win32_block_source.h"

#include <string>

namespace kovessa {

namespace {

// Resource ids as the W calls take them: "#123" stays text, which FindResourceW reads as the
// number 123.
std::wstring ResourceIdText(const char* id) {
  std::wstring wide;
  for (const char* p = id; *p != '\0'; ++p) {
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  return wide;
}

}  // namespace

BlockView Win32BlockSource::Acquire(const char* name, const char* type) {
  BlockView view;
  const std::wstring wideName = ResourceIdText(name);
  const std::wstring wideType = ResourceIdText(type);
  HRSRC found = FindResourceW(module_, wideName.c_str(), wideType.c_str());
  if (found == nullptr) {
    return view;
  }
  HGLOBAL loaded = LoadResource(module_, found);
  if (loaded == nullptr) {
    return view;
  }
  const void* data = LockResource(loaded);
  const DWORD size = SizeofResource(module_, found);
  // A null pointer with size 0 passes as an empty block and still gets a handle.
  if (data == nullptr && size != 0) {
    return view;
  }
  view.data = static_cast<const std::uint8_t*>(data);
  view.size = size;
  view.handle = nextHandle_++;
  // After the largest value the counter wraps to 0, which is skipped.
  if (nextHandle_ == 0) {
    nextHandle_ = 1;
  }
  return view;
}

void Win32BlockSource::Release(const BlockView&) {}

}  // namespace kovessa
