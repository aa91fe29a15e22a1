#include "shell/clean_up.h"

#include <cstring>
#include <string>
#include <vector>

#include "longnames/path_join.h"
#include "longnames/rename_list.h"
#include "longnames/wipe.h"
#include "platform/win32_text.h"
#include "resources/resource_ids.h"
#include "renamer/rename_program.h"
#include "renamer/report_tag.h"
#include "shell/pumping_wait.h"
#include "shell/shell_state.h"
#include "shell/string_message_box.h"

namespace kovessa {

namespace {

constexpr DWORD RENAME_PROGRAM_CHUNK = 512;
// How often the caption's progress is brought up to date while files are wiped.
constexpr DWORD PROGRESS_TICK = 250;

std::wstring WithSeparator(std::wstring directory) {
  if (!directory.empty() && directory.back() != L'\\') {
    directory.push_back(L'\\');
  }
  return directory;
}

#ifdef KOVESSA_TEST_HOOKS
bool TestForces16BitHost() {
  wchar_t value[8];
  const DWORD length = GetEnvironmentVariableW(L"KOVESSA_TEST_HOST", value, 8);
  return length == 2 && value[0] == L'1' && value[1] == L'6';
}
#endif

// Writes the rename program as a new file at `path`. A file of that name that holds exactly
// this program (left by an earlier run) is used as it is; any other file there is the user's
// and is left alone: the program is then not installed. Returns 1 when `path` holds it.
bool WriteRenameProgram(const char* path, const std::uint8_t* data, DWORD size) {
  if (fileSystem.Inspect(path) != EntryKind::None) {
    auto existing = fileSystem.Open(path, FileMode::Read);
    if (existing == nullptr || existing->Size() != size) {
      return false;
    }
    std::uint8_t chunk[RENAME_PROGRAM_CHUNK];
    for (DWORD done = 0; done < size;) {
      const DWORD length = size - done < RENAME_PROGRAM_CHUNK ? size - done : RENAME_PROGRAM_CHUNK;
      if (existing->Read(chunk, length) != length || std::memcmp(chunk, data + done, length) != 0) {
        return false;
      }
      done += length;
    }
    return true;
  }
  auto file = fileSystem.Open(path, FileMode::CreateNew);
  if (file == nullptr) {
    return false;
  }
  DWORD done = 0;
  bool whole = true;
  while (whole && size - done > RENAME_PROGRAM_CHUNK) {
    whole = file->Write(data + done, RENAME_PROGRAM_CHUNK) == RENAME_PROGRAM_CHUNK;
    done += RENAME_PROGRAM_CHUNK;
  }
  whole = whole && file->Write(data + done, size - done) == size - done;
  whole = file->Close() && whole;
  if (!whole) {
    // A cut program is never started (a full disk).
    fileSystem.Remove(path);
  }
  return whole;
}

// Starts the rename program `program` with `parameters` in `directory`; the process handle, or
// null when it could not be started. The command line is the one the shell gives an opened
// program, its quoted path, a blank and the parameters; the program itself is named apart, so
// no search can start another one. (The shell's own start costs tens of milliseconds under
// Wine, for a program of ours that needs nothing of it.)
HANDLE StartRenameProgram(const std::wstring& program, const std::wstring& parameters, const std::wstring& directory) {
  std::wstring commandLine = L"\"" + program + L"\" " + parameters;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                      &startup, &started)) {
    return nullptr;
  }
  CloseHandle(started.hThread);
  return started.hProcess;
}

void AddPath(void* context, const char* path) { static_cast<std::vector<std::string>*>(context)->emplace_back(path); }

std::size_t CountGone(const std::vector<std::string>& paths) {
  std::size_t gone = 0;
  for (const std::string& path : paths) {
    if (fileSystem.Inspect(path.c_str()) == EntryKind::None) {
      ++gone;
    }
  }
  return gone;
}

// The caption while files are wiped: "Kovessa - " and IDS_WIPE_PROGRESS with the number of the
// file in work and the number of files, "3/252".
void ShowWipeProgress(HWND window, std::size_t gone, std::size_t total) {
  char text[STRING_BUFFER_SIZE];
  LoadCp932String(mainWindow.appInstance, IDS_WIPE_PROGRESS, text, sizeof text);
  const std::size_t current = gone < total ? gone + 1 : total;
  const std::wstring caption = L"Kovessa - " + Cp932ToWideLenient(text) + L" " + std::to_wstring(current) + L"/" +
                               std::to_wstring(total);
  SetWindowTextW(window, caption.c_str());
}

// The window's own wipe of every file of the list (a std::vector<std::string> of paths) that is
// still there.
DWORD WINAPI WipeRemaining(void* parameter) {
  for (const std::string& path : *static_cast<const std::vector<std::string>*>(parameter)) {
    if (fileSystem.Inspect(path.c_str()) == EntryKind::File) {
      WipeFile(fileSystem, path.c_str());
    }
  }
  return 0;
}

}  // namespace

int IsWin32Host() {
#ifdef KOVESSA_TEST_HOOKS
  if (TestForces16BitHost()) {
    return 0;
  }
#endif
  if ((GetVersion() & 0xFFFF) == 0x5F03) {
    return 1;
  }
  wchar_t windowsDirectory[MAX_PATH + 1];
  const UINT length = GetWindowsDirectoryW(windowsDirectory, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) {
    return 0;
  }
  wchar_t current[MAX_PATH + 1];
  const DWORD currentLength = GetCurrentDirectoryW(MAX_PATH + 1, current);
  const std::wstring system32 = WithSeparator(windowsDirectory) + L"system32";
  if (SetCurrentDirectoryW(system32.c_str())) {
    if (currentLength > 0 && currentLength <= MAX_PATH) {
      SetCurrentDirectoryW(current);
    }
    return 1;
  }
  const std::wstring helper = WithSeparator(windowsDirectory) + L"winhlp32";
  HANDLE file = CreateFileW(helper.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return 1;
  }
  return 0;
}

void InstallRenameProgram(HINSTANCE instance, const char* directory) {
  HRSRC found = FindResourceW(instance, L"RENAME", L"EXEFILE");
  HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
  if (loaded == nullptr) {
    return;
  }
  char path[PATH_BUFFER_SIZE];
  if (!JoinPath(path, directory, RENAME_PROGRAM_NAME)) {
    return;
  }
  const DWORD size = SizeofResource(instance, found);
  const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
  if (data == nullptr) {
    return;
  }
  if (!WriteRenameProgram(path, data, size)) {
    return;
  }
  mainWindow.renameProgramWritten = 1;

  std::wstring program;
  std::wstring wideDirectory;
  if (!fileSystem.ToWidePath(path, program) || !fileSystem.ToWidePath(directory, wideDirectory)) {
    return;
  }
  // Set before the start: the first report may be dispatched while the program is being
  // started.
  mainWindow.renameTag = RenameReportTag(reinterpret_cast<const std::uint16_t*>(wideDirectory.c_str()),
                                         wideDirectory.size());
  ApplyShellEvent(mainWindow.lifecycle, ShellEvent::RenameBegins);
  if (HANDLE process = StartRenameProgram(program, wideDirectory, wideDirectory)) {
    mainWindow.renameProgramStarted = 1;
    EndRenameProcess(false);
    mainWindow.renameProcess = process;
  } else {
    ApplyShellEvent(mainWindow.lifecycle, ShellEvent::RenameEnds);
  }
}

void EndRenameProcess(bool wait) {
  if (mainWindow.renameProcess == nullptr) {
    return;
  }
  if (wait) {
    PumpUntilSignalled(mainWindow.renameProcess, PROGRESS_TICK, [] {});
  }
  CloseHandle(mainWindow.renameProcess);
  mainWindow.renameProcess = nullptr;
}

std::vector<std::string> FilesToWipe() {
  std::vector<std::string> paths;
  if (mainWindow.win32Host && mainWindow.renameListWritten) {
    VisitListedFiles(fileSystem, mainWindow.targetDirectory, AddPath, &paths);
    return paths;
  }
  if (mainWindow.fileList == nullptr) {
    return paths;
  }
  const LRESULT count = SendMessageW(mainWindow.fileList, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(mainWindow.fileList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0 || length >= static_cast<LRESULT>(PATH_BUFFER_SIZE)) {
      continue;
    }
    wchar_t wide[PATH_BUFFER_SIZE];
    SendMessageW(mainWindow.fileList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(wide));
    char path[PATH_BUFFER_SIZE];
    if (fileSystem.FromWidePath(wide, path, sizeof path, false)) {
      paths.emplace_back(path);
    }
  }
  return paths;
}

void DeleteWrittenFiles(HWND window) {
  // A rename mode still at work holds the list and moves the files: it finishes first, so that
  // the list read now says where every file lies.
  EndRenameProcess(true);
  const std::vector<std::string> paths = FilesToWipe();
  const auto progress = [&] { ShowWipeProgress(window, CountGone(paths), paths.size()); };
  const char* directory = mainWindow.targetDirectory;
  char program[PATH_BUFFER_SIZE];
  std::wstring wideProgram;
  std::wstring wideDirectory;
  if (mainWindow.win32Host && mainWindow.renameProgramStarted && JoinPath(program, directory, RENAME_PROGRAM_NAME) &&
      fileSystem.ToWidePath(program, wideProgram) && fileSystem.ToWidePath(directory, wideDirectory)) {
    if (HANDLE process = StartRenameProgram(wideProgram, wideDirectory + L" -d", wideDirectory)) {
      // However long the wipe takes (seven passes over a large file), it is waited for.
      mainWindow.wipeWorker = process;
      PumpUntilSignalled(process, PROGRESS_TICK, progress);
      mainWindow.wipeWorker = nullptr;
      CloseHandle(process);
    }
  }
  // What the rename program did not wipe (it could not be started, or it ended before the end
  // of its list), and everything on a 16-bit host, the window wipes itself, on a thread of its
  // own so that the window goes on showing the progress.
  if (CountGone(paths) < paths.size()) {
    HANDLE thread = CreateThread(nullptr, 0, WipeRemaining, const_cast<std::vector<std::string>*>(&paths), 0, nullptr);
    if (thread == nullptr) {
      WipeRemaining(const_cast<std::vector<std::string>*>(&paths));
    } else {
      mainWindow.wipeWorker = thread;
      PumpUntilSignalled(thread, PROGRESS_TICK, progress);
      mainWindow.wipeWorker = nullptr;
      CloseHandle(thread);
    }
  }
  SetWindowTextW(window, L"Kovessa");
}

void FinishWipeNow() {
  // The session ends: nothing more is shown, but the files the user asked to have deleted go.
  if (mainWindow.renameProcess != nullptr) {
    WaitForSingleObject(mainWindow.renameProcess, INFINITE);
  }
  if (mainWindow.wipeWorker != nullptr) {
    WaitForSingleObject(mainWindow.wipeWorker, INFINITE);
  }
  std::vector<std::string> paths = FilesToWipe();
  WipeRemaining(&paths);
}

void RemoveOwnRenameFiles() {
  const char* directory = mainWindow.targetDirectory;
  char path[PATH_BUFFER_SIZE];
  if (directory == nullptr || directory[0] == '\0') {
    return;
  }
  if (mainWindow.renameListWritten && JoinPath(path, directory, RENAME_LIST_NAME)) {
    fileSystem.Remove(path);
  }
  if (mainWindow.renameProgramWritten && JoinPath(path, directory, RENAME_PROGRAM_NAME)) {
    fileSystem.Remove(path);
  }
}

}  // namespace kovessa
