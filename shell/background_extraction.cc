#include "shell/background_extraction.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "container/container_header.h"
#include "engine/background_output_writer.h"
#include "engine/file_jobs.h"
#include "engine/parallel_data_source.h"
#include "shell/pumping_wait.h"
#include "shell/shell_state.h"

namespace kovessa {

namespace {

constexpr wchar_t CAPTION[] = L"Kovessa";

std::atomic<bool> stopRequested{false};
// The worker of the running extraction and its summary, null when none runs.
HANDLE runningWorker = nullptr;
ExtractionSummary* runningSummary = nullptr;

// The module's blocks, counting which one the stream has come to.
class ProgressBlocks : public BlockSource {
 public:
  ProgressBlocks(BlockSource& inner, HWND window, std::uint64_t streamBytes)
      : inner_(inner), window_(window), streamBytes_(streamBytes == 0 ? 1 : streamBytes) {}

  BlockView Acquire(const char* name, const char* type) override {
    if (stopRequested) {
      return BlockView{};  // the stream ends here: every later file is passed over
    }
    // "BLOCKn": the stream has reached n blocks of BLOCK_SPAN bytes.
    if (std::strncmp(name, "BLOCK", 5) == 0) {
      const std::uint64_t reached = std::strtoul(name + 5, nullptr, 10) * static_cast<std::uint64_t>(BLOCK_SPAN);
      const unsigned percent = static_cast<unsigned>(reached >= streamBytes_ ? 99 : reached * 100 / streamBytes_);
      // Jobs reading files at once reach the blocks out of order: the share shown only grows.
      if (percent > shown_) {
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

// A file of the extraction opened before a stop was asked for: from the stop on, it reads and
// writes nothing, so the file in work fails at once (and is removed by the extraction) even
// where its data no longer comes from the stream (a compressed file decoded from its scratch
// copy). Files opened after the stop (the rename list of what was written) work as usual.
class StoppableFile : public File {
 public:
  explicit StoppableFile(std::unique_ptr<File> inner) : inner_(std::move(inner)), live_(!stopRequested) {}
  std::size_t Read(std::uint8_t* destination, std::size_t count) override {
    return Stopped() ? 0 : inner_->Read(destination, count);
  }
  std::size_t Write(const std::uint8_t* source, std::size_t count) override {
    return Stopped() ? 0 : inner_->Write(source, count);
  }
  int Seek(std::uint64_t offset) override { return inner_->Seek(offset); }
  std::uint64_t Position() override { return inner_->Position(); }
  std::uint64_t Size() override { return inner_->Size(); }
  int Flush() override { return Stopped() ? 0 : inner_->Flush(); }
  int Close() override { return inner_->Close() && !Stopped(); }
  File& Inner() { return *inner_; }

 private:
  bool Stopped() const { return live_ && stopRequested; }
  std::unique_ptr<File> inner_;
  bool live_;
};

std::unique_ptr<File> Stoppable(std::unique_ptr<File> file) {
  return file == nullptr ? nullptr : std::make_unique<StoppableFile>(std::move(file));
}

// The window's file seam, with the files it opens made stoppable.
class StoppableFileSystem : public FileSystem {
 public:
  explicit StoppableFileSystem(FileSystem& inner) : inner_(inner) {}
  std::unique_ptr<File> Open(const char* path, FileMode mode) override { return Stoppable(inner_.Open(path, mode)); }
  int Remove(const char* path) override { return inner_.Remove(path); }
  int Exists(const char* path) override { return inner_.Exists(path); }
  int DirectoryExists(const char* path) override { return inner_.DirectoryExists(path); }
  int CopyNoReplace(const char* from, const char* to) override { return inner_.CopyNoReplace(from, to); }
  int MoveNoReplace(const char* from, const char* to) override { return inner_.MoveNoReplace(from, to); }
  int GetCurrentDirectory(char* buffer, std::size_t size) override { return inner_.GetCurrentDirectory(buffer, size); }
  int SetCurrentDirectory(const char* path) override { return inner_.SetCurrentDirectory(path); }
  EntryKind Inspect(const char* path) override { return inner_.Inspect(path); }
  std::unique_ptr<File> CreateTemporary(const char* directory) override {
    return Stoppable(inner_.CreateTemporary(directory));
  }
  // `file` is one of this seam's temporaries: the inner seam commits the file it wraps.
  int Commit(File& file, const char* target, Replace replace) override {
    return inner_.Commit(static_cast<StoppableFile&>(file).Inner(), target, replace);
  }
  std::unique_ptr<File> CreateScratch(const char* directory) override {
    return Stoppable(inner_.CreateScratch(directory));
  }
  FileError LastError() override { return inner_.LastError(); }

 private:
  FileSystem& inner_;
};

// The extraction's questions and reports, carried to the window's thread.
class WorkerUser : public ExtractionUser {
 public:
  explicit WorkerUser(HWND window) : window_(window) {}
  int ConfirmOverwrite(const char* path) override {
    // After a stop nothing more is asked: whatever lies there is kept.
    if (stopRequested) {
      return 0;
    }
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
  StoppableFileSystem files(fileSystem);
  // As the command-line tool does: files of their own share of the data are read, deciphered
  // and written by jobs on the cores the process may use; otherwise the stream is read ahead and
  // deciphered on those cores, and the decoded data written on a thread of its own.
  const int threads = engine::DefaultExtractThreads();
  const std::unique_ptr<DataSourceMaker> parallel = engine::MakeParallelDataSourceMaker(threads);
  const std::unique_ptr<OutputWriterMaker> writers = engine::MakeBackgroundOutputWriterMaker(files, threads);
  const std::unique_ptr<FileJobsMaker> fileJobs = engine::MakeThreadFileJobsMaker(threads);
  ExtractionOptions how;
  how.dataSourceMaker = parallel.get();
  how.decodeFromStream = true;
  how.outputWriterMaker = writers.get();
  how.fileJobsMaker = fileJobs.get();
  job.result = ExtractAll(container, *job.blocks, files, user, job.directory, job.summary, how);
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

void RequestExtractionStop() {
  if (runningWorker != nullptr) {
    stopRequested = true;
  }
}

bool ExtractionStopRequested() { return stopRequested; }

const ExtractionSummary* WaitForExtractionEnd() {
  if (runningWorker == nullptr) {
    return nullptr;
  }
  while (MsgWaitForMultipleObjects(1, &runningWorker, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  return runningSummary;
}

int ExtractInBackground(HWND window, const char* directory, ExtractionSummary& summary) {
  ProgressBlocks blocks(*mainWindow.blocks, window, StreamBytes());
  Job job{window, directory, &summary, &blocks};
  ShowExtractionProgress(window, 0);
  stopRequested = false;
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
  if (thread == nullptr) {
    RunJob(&job);
  } else {
    runningWorker = thread;
    runningSummary = &summary;
    // The window repaints and answers while the worker runs; a quit taken meanwhile is posted
    // again once it has ended.
    PumpUntilSignalled(thread, INFINITE, [] {});
    runningWorker = nullptr;
    runningSummary = nullptr;
    CloseHandle(thread);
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
