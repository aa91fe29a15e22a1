#include "shell/background_extraction.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "container/stream_progress.h"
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

// The blocks of the running extraction: once a stop was asked for, the stream ends at the next
// block.
class StoppableBlocks : public BlockSource {
 public:
  explicit StoppableBlocks(BlockSource& inner) : inner_(inner) {}

  BlockView Acquire(const char* name, const char* type) override {
    if (stopRequested) {
      return BlockView{};  // the stream ends here: every later file is passed over
    }
#ifdef KOVESSA_TEST_HOOKS
    // Test builds can be slowed down, block by block, to be watched while they work.
    wchar_t wait[16];
    if (std::strncmp(name, "BLOCK", 5) == 0 && GetEnvironmentVariableW(L"KOVESSA_TEST_BLOCK_WAIT", wait, 16) > 0) {
      Sleep(static_cast<DWORD>(_wtoi(wait)));
    }
#endif
    return inner_.Acquire(name, type);
  }
  void Release(const BlockView& view) override { inner_.Release(view); }

 private:
  BlockSource& inner_;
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
  // The session ends with the extraction: the block goes back through the counting source
  // while it still exists, and the key is wiped.
  job.result = ExtractSession(containerSession, *job.blocks, files, user, job.directory, job.summary, how);
  return 0;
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
  // The share of the stream read goes to the caption, posted from the worker when it changes.
  unsigned shown = 0;
  ProgressBlockSource counted(*mainWindow.blocks, StreamLength(container), [window, &shown](const StreamProgress& reached) {
    const unsigned percent = ProgressPercent(reached);
    if (percent != shown) {
      shown = percent;
      PostMessageW(window, WM_EXTRACTION_PROGRESS, percent, 0);
    }
  });
  StoppableBlocks blocks(counted);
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
  // Ended already, unless the worker never ran.
  EndSession(containerSession);
  return job.result;
}

}  // namespace kovessa
