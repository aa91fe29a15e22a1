// The test file system made safe for the jobs of a parallel extraction, which write their files
// from threads of their own: every call, on the file system and on its files, takes one lock,
// and the error of a failed call is kept per thread, as the host's file system keeps it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/test_file_system.h"

namespace kovessa::testing {

// Passes each operation to the wrapped file system as a lambda run by Call, which holds the mutex
// and then records the error for the calling thread. Files come back inside a SerializedFile whose
// own operations go through the same Call, so file and file system operations never overlap. Both
// the wrapped file system and this object must outlive the files handed out, since each file keeps
// a reference to its owner.
class SerializedFileSystem : public FileSystem {
 public:
  explicit SerializedFileSystem(TestFileSystem& inner) : inner_(inner) {}

  // The mutex is not recursive, so an operation must use the inner objects directly and never call
  // back into this class. It must also return a value, because the result is held while the error
  // is read.
  template <typename Operation>
  auto Call(Operation operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto result = operation();
    // Read before the lock is released; otherwise another thread's call could replace the inner
    // error first.
    errors_[std::this_thread::get_id()] = inner_.LastError();
    return result;
  }

  template <typename Operation>
  std::unique_ptr<File> Wrapped(Operation operation) {
    // The lock is already released when the wrapper is built; a null file passes through with its
    // error recorded by Call.
    std::unique_ptr<File> file = Call(operation);
    if (file == nullptr) return nullptr;
    return std::make_unique<SerializedFile>(*this, std::move(file));
  }

  std::unique_ptr<File> Open(const char* path, FileMode mode) override {
    return Wrapped([&] { return inner_.Open(path, mode); });
  }
  int Remove(const char* path) override { return Call([&] { return inner_.Remove(path); }); }
  int Exists(const char* path) override { return Call([&] { return inner_.Exists(path); }); }
  int DirectoryExists(const char* path) override { return Call([&] { return inner_.DirectoryExists(path); }); }
  int CopyNoReplace(const char* from, const char* to) override {
    return Call([&] { return inner_.CopyNoReplace(from, to); });
  }
  int MoveNoReplace(const char* from, const char* to) override {
    return Call([&] { return inner_.MoveNoReplace(from, to); });
  }
  int GetCurrentDirectory(char* buffer, std::size_t size) override {
    return Call([&] { return inner_.GetCurrentDirectory(buffer, size); });
  }
  int SetCurrentDirectory(const char* path) override { return Call([&] { return inner_.SetCurrentDirectory(path); }); }
  EntryKind Inspect(const char* path) override { return Call([&] { return inner_.Inspect(path); }); }
  std::unique_ptr<File> CreateTemporary(const char* directory) override {
    return Wrapped([&] { return inner_.CreateTemporary(directory); });
  }
  int Commit(File& file, const char* target, Replace replace) override {
    // The inner file system must get the file it made itself, so the wrapper is taken off first. A
    // file of another type gives 0 without reaching the inner file system or changing the recorded
    // error.
    auto* wrapped = dynamic_cast<SerializedFile*>(&file);
    if (wrapped == nullptr) return 0;
    return Call([&] { return inner_.Commit(*wrapped->inner_, target, replace); });
  }
  std::unique_ptr<File> CreateScratch(const char* directory) override {
    return Wrapped([&] { return inner_.CreateScratch(directory); });
  }
  FileError LastError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A thread that has made no call yet gets a value-initialized FileError, inserted here, so
    // even this lookup needs the lock.
    return errors_[std::this_thread::get_id()];
  }

 private:
  class SerializedFile : public File {
   public:
    SerializedFile(SerializedFileSystem& owner, std::unique_ptr<File> inner) : owner_(owner), inner_(std::move(inner)) {}
    ~SerializedFile() override {
      // Destroying the inner file is also done under the lock, so a wrapper must not be destroyed
      // inside an operation. The 0 only gives Call a result to return.
      owner_.Call([&] {
        inner_.reset();
        return 0;
      });
    }
    std::size_t Read(std::uint8_t* destination, std::size_t count) override {
      return owner_.Call([&] { return inner_->Read(destination, count); });
    }
    std::size_t Write(const std::uint8_t* source, std::size_t count) override {
      return owner_.Call([&] { return inner_->Write(source, count); });
    }
    int Seek(std::uint64_t offset) override { return owner_.Call([&] { return inner_->Seek(offset); }); }
    std::uint64_t Position() override { return owner_.Call([&] { return inner_->Position(); }); }
    std::uint64_t Size() override { return owner_.Call([&] { return inner_->Size(); }); }
    int Flush() override { return owner_.Call([&] { return inner_->Flush(); }); }
    int Close() override { return owner_.Call([&] { return inner_->Close(); }); }

    SerializedFileSystem& owner_;
    std::unique_ptr<File> inner_;
  };

  TestFileSystem& inner_;
  std::mutex mutex_;
  std::map<std::thread::id, FileError> errors_;
};

}  // namespace kovessa::testing
