#include "shell/background_extraction.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "container/container_header.h"
#include "shell/shell_state.h"

namespace kovessa {

namespace {

constexpr wchar_t CAPTION[] = L"Kovessa";

// The module's blocks, counting which one the stream has come to.
class ProgressBlocks : public BlockSource {
 public:
  ProgressBlocks(BlockSource& inner, HWND window, std::uint64_t streamBytes)
      : inner_(inner), window_(window), streamBytes_(streamBytes == 0 ? 1 : streamBytes) {}

  BlockView Acquire(const char* name, const char* type) override {
    // "BLOCKn": the stream has reached n blocks of BLOCK_SPAN bytes.
    if (std::strncmp(name, "BLOCK", 5) == 0) {
      const std::uint64_t reached = std::strtoul(name + 5, nullptr, 10) * static_cast<std::uint64_t>(BLOCK_SPAN);
      const unsigned percent = static_cast<unsigned>(reached >= streamBytes_ ? 99 : reached * 100 / streamBytes_);
      if (percent != shown_) {
        shown_ = percent;
        PostMessageW(window_, WM_EXTRACTION_PROGRESS, percent, 0);
      }
#ifdef KOVESSA_TEST_HOOKS
      // Test builds can be slowed down, block by block, to be watched while they work.
      wchar_t wait[16];
      if (GetEnvironmentVariableW(L"KOVESSA_TEST_BLOCK_WAIT", wait, 16) > 0) {
        Sleep(static_cast<DWORD>(_wtoi(wait)));
      }
#endif
    }
    return inner_.Acquire(name, type);
  }
  void Release(const BlockView& view) override { inner_.Release(view); }

 private:
  BlockSource& inner_;
  HWND window_;
  std::uint64_t streamBytes_;
  unsigned shown_ = 0;
};

// The extraction's questions and reports, carried to the window's thread.
class WorkerUser : public ExtractionUser {
 public:
  explicit WorkerUser(HWND window) : window_(window) {}
  int ConfirmOverwrite(const char* path) override {
    return SendMessageW(window_, WM_CONFIRM_OVERWRITE, 0, reinterpret_cast<LPARAM>(path)) != 0 ? 1 : 0;
  }
  void ReportWrittenFile(const char* path) override {
    SendMessageW(window_, WM_ADDPATH, 0, reinterpret_cast<LPARAM>(path));
  }

 private:
  HWND window_;
};

struct Job {
  HWND window;
  const char* directory;
  ExtractionSummary* summary;
  BlockSource* blocks;
  int result = 0;
};

DWORD WINAPI RunJob(void* parameter) {
  Job& job = *static_cast<Job*>(parameter);
  WorkerUser user(job.window);
  job.result = ExtractAll(container, *job.blocks, fileSystem, user, job.directory, job.summary);
  return 0;
}

// The stream bytes of all stored files, for the share shown.
std::uint64_t StreamBytes() {
  auto header = std::make_unique<ContainerHeader>();
  if (ReadContainerHeader(container, container.nameKey, *header) != HeaderStatus::Ok) {
    return 0;
  }
  std::uint64_t total = 0;
  for (int i = 0; i < header->fileCount; ++i) {
    total += static_cast<std::uint64_t>(header->files[i].size) + header->files[i].fill;
  }
  return total;
}

}  // namespace

void ShowExtractionProgress(HWND window, WPARAM percent) {
  const std::wstring caption = std::wstring(CAPTION) + L" - " + std::to_wstring(percent) + L"%";
  SetWindowTextW(window, caption.c_str());
}

int ExtractInBackground(HWND window, const char* directory, ExtractionSummary& summary) {
  ProgressBlocks blocks(*mainWindow.blocks, window, StreamBytes());
  Job job{window, directory, &summary, &blocks};
  ShowExtractionProgress(window, 0);
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
  if (thread == nullptr) {
    RunJob(&job);
  } else {
    bool quit = false;
    WPARAM quitCode = 0;
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quit = true;
          quitCode = message.wParam;
          continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    CloseHandle(thread);
    if (quit) {
      PostQuitMessage(static_cast<int>(quitCode));
    }
  }
  // Progress posted last may still wait in the queue: it is dropped with the caption restored.
  MSG stale;
  while (PeekMessageW(&stale, window, WM_EXTRACTION_PROGRESS, WM_EXTRACTION_PROGRESS, PM_REMOVE)) {
  }
  SetWindowTextW(window, CAPTION);
  // The context holds the block through the counting source, which ends here.
  CloseBlock(container);
  return job.result;
}

}  // namespace kovessa
