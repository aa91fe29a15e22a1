/*
 * A claim on a directory is the mere existence of a named mutex, which nobody ever waits on or
 * owns. HoldTargetDirectory turns the path into a name through LockName and creates the mutex;
 * mainWindow.directoryLock and heldName are set and cleared together. Windows drops the name with
 * its last handle, so a process that dies gives up its claim too.
 */
#include "shell/directory_lock.h"

#include <cwchar>
#include <string>

#include "renamer/report_tag.h"
#include "shell/shell_state.h"

namespace kovessa {

namespace {

constexpr std::size_t LOCK_NAME_SIZE = 64;

// "Kovessa directory" and the volume's serial number and the directory's file index; where the
// file system gives no identity, a hash of the full path in capitals.
bool LockName(const wchar_t* directory, wchar_t* name) {
  // Opening a directory needs FILE_FLAG_BACKUP_SEMANTICS; access 0 is enough to query its
  // identity.
  HANDLE handle = CreateFileW(directory, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    if (known && (information.nFileIndexHigh != 0 || information.nFileIndexLow != 0)) {
      // Serial 1A2B with index 1 and 2C gives "Kovessa directory 00001A2B 000000010000002C".
      std::swprintf(name, LOCK_NAME_SIZE, L"Kovessa directory %08lX %08lX%08lX", information.dwVolumeSerialNumber,
                    information.nFileIndexHigh, information.nFileIndexLow);
      return true;
    }
  }
  std::wstring capitals(directory);
  if (capitals.empty()) {
    return false;
  }
  CharUpperBuffW(capitals.data(), static_cast<DWORD>(capitals.size()));
  const std::uint32_t hash =
      RenameReportTag(reinterpret_cast<const std::uint16_t*>(capitals.c_str()), capitals.size());
  std::swprintf(name, LOCK_NAME_SIZE, L"Kovessa directory path %08lX", static_cast<unsigned long>(hash));
  return true;
}

wchar_t heldName[LOCK_NAME_SIZE];

}  // namespace

int HoldTargetDirectory(const wchar_t* directory) {
  wchar_t name[LOCK_NAME_SIZE];
  if (!LockName(directory, name)) {
    return 0;
  }
  // Choosing the held directory again must succeed here, since CreateMutexW would find this
  // instance's own mutex and refuse.
  if (mainWindow.directoryLock != nullptr && std::wcscmp(name, heldName) == 0) {
    return 1;
  }
  HANDLE lock = CreateMutexW(nullptr, FALSE, name);
  if (lock == nullptr) {
    return 0;
  }
  // CreateMutexW also returns a handle when the name exists; keeping it would prolong the other
  // instance's claim.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(lock);
    return 0;
  }
  // Clears heldName, so the new name is copied afterwards.
  ReleaseTargetDirectory();
  mainWindow.directoryLock = lock;
  std::wcscpy(heldName, name);
  return 1;
}

void ReleaseTargetDirectory() {
  if (mainWindow.directoryLock != nullptr) {
    CloseHandle(mainWindow.directoryLock);
    mainWindow.directoryLock = nullptr;
    heldName[0] = L'\0';
  }
}

}  // namespace kovessa
