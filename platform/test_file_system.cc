// Map: path resolution - the File over a shared buffer - tree set-up and faults - the seam's
// operations.
#include "platform/test_file_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "longnames/name_set.h"
#include "longnames/path_join.h"
#include "text/code_page.h"

namespace kovessa {

namespace {

// The text goes into the "open MODE PATH" log entry, so a changed spelling here breaks tests that
// compare the log.
const char* ModeName(FileMode mode) {
  switch (mode) {
    case FileMode::Read:
      return "Read";
    case FileMode::CreateWrite:
      return "CreateWrite";
    case FileMode::CreateReadWrite:
      return "CreateReadWrite";
    case FileMode::ReadWriteExisting:
      return "ReadWriteExisting";
    case FileMode::WriteExisting:
      return "WriteExisting";
    case FileMode::CreateNew:
      return "CreateNew";
  }
  return "?";
}

bool Creates(FileMode mode) {
  return mode == FileMode::CreateWrite || mode == FileMode::CreateReadWrite || mode == FileMode::CreateNew;
}

bool Writes(FileMode mode) { return mode != FileMode::Read; }

// CreateWrite, WriteExisting and CreateNew give write-only handles: Read on one returns 0 bytes.
bool Reads(FileMode mode) {
  return mode == FileMode::Read || mode == FileMode::CreateReadWrite || mode == FileMode::ReadWriteExisting;
}

std::string FoldCase(const std::string& text) { return FoldedName(text); }

}  // namespace

// A handle on a byte buffer that it shares with the tree node and with other handles on the same
// file. A write through one shows at once in the others, and the buffer outlives the node while a
// handle holds it. The file system is held by reference and must outlive its handles.
class TestFile : public File {
 public:
  TestFile(TestFileSystem& fileSystem, std::string path, std::shared_ptr<std::string> data, FileMode mode,
           bool scratch = false, bool temporary = false)
      : fileSystem_(fileSystem), path_(std::move(path)), data_(std::move(data)), mode_(mode), scratch_(scratch),
        temporary_(temporary) {
    ++fileSystem_.openFiles_;
    fileSystem_.openScratch_ += scratch_ ? 1 : 0;
  }
  // Close runs first, so the log shows "close" before "drop". A committed temporary is in the tree
  // by now and is not dropped.
  ~TestFile() override {
    Close();
    if (temporary_ && !committed_) {
      fileSystem_.Forget(path_);
      fileSystem_.Note("drop " + path_);
    }
  }

  // A temporary, not yet committed, of this file system.
  bool Committable() const { return temporary_ && !committed_; }
  void MarkCommitted() { committed_ = true; }
  const std::string& Path() const { return path_; }
  // Commit puts this very buffer into the tree, so writes through a handle still open after the
  // commit change the committed file.
  const std::shared_ptr<std::string>& Data() const { return data_; }

  std::size_t Read(std::uint8_t* destination, std::size_t count) override {
    std::size_t got = 0;
    if (open_ && Reads(mode_) && position_ < data_->size()) {
      // With 10 bytes in the buffer, position 8 and a count of 5, this gives 2. At or past the
      // end, on a closed handle or in a write-only mode got stays 0, and the call is logged all
      // the same.
      got = std::min<std::size_t>(count, data_->size() - static_cast<std::size_t>(position_));
      std::memcpy(destination, data_->data() + position_, got);
      position_ += got;
    }
    fileSystem_.Note("read " + path_ + " " + std::to_string(got));
    return got;
  }

  std::size_t Write(const std::uint8_t* source, std::size_t count) override {
    std::size_t put = 0;
    if (open_ && Writes(mode_)) {
      // Asked just for an open, writable handle, so a write refused by mode or after Close does
      // not advance the countdown of FailWrite. The allowance also sets the last error when it
      // cuts the count.
      put = fileSystem_.WriteAllowance(count, position_);
      if (put > 0) {
        std::size_t end = static_cast<std::size_t>(position_) + put;
        // Grows but never shrinks: overwriting the middle keeps the tail. After a seek past the
        // end the gap is filled with zeros, so 3 bytes written at 10 into a 4-byte file make it 13
        // bytes long, with bytes 4 to 9 zero.
        if (data_->size() < end) {
          data_->resize(end, '\0');
        }
        std::memcpy(data_->data() + position_, source, put);
        position_ = end;
      }
    }
    fileSystem_.Note("write " + path_ + " " + std::to_string(put));
    return put;
  }

  int Seek(std::uint64_t offset) override {
    fileSystem_.Note("seek " + path_ + " " + std::to_string(offset));
    // Offsets up to and including 4 GiB are accepted, also past the end; the size changes only
    // with the next write. A refused seek keeps the old position but has the same log entry.
    if (!open_ || offset > (std::uint64_t{1} << 32)) {
      return 0;
    }
    position_ = offset;
    return 1;
  }

  std::uint64_t Position() override { return position_; }
  std::uint64_t Size() override { return data_->size(); }

  int Flush() override {
    fileSystem_.Note("flush " + path_);
    return open_ ? 1 : 0;
  }

  int Close() override {
    // The destructor calls Close again, so this test keeps the counters from going down twice.
    // Closing does not drop a temporary: it stays pending and can still be committed.
    if (open_) {
      open_ = false;
      --fileSystem_.openFiles_;
      fileSystem_.openScratch_ -= scratch_ ? 1 : 0;
      fileSystem_.Note("close " + path_);
    }
    return 1;
  }

 private:
  TestFileSystem& fileSystem_;
  std::string path_;
  std::shared_ptr<std::string> data_;
  FileMode mode_;
  bool scratch_;
  bool temporary_;
  bool committed_ = false;
  std::uint64_t position_ = 0;
  bool open_ = true;
};

// Relative paths start at the root of drive C. The root needs no node, so the tree begins empty.
TestFileSystem::TestFileSystem(bool ignoreCase) : ignoreCase_(ignoreCase) {
  current_.drive = 'C';
  current_.rooted = true;
}

namespace {

// Whether `name` is valid code page 932; bytes below 0x80 are characters of their own.
bool ValidCp932(const std::string& name) {
  // The cast matters where char is signed: a lead byte such as 0x83 would be negative there and
  // pass as ASCII.
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return true;
  }
  std::string converted;
  return Cp932ToUtf8(name, converted) != 0;
}

}  // namespace

// Turns a caller's path into what the maps and sets are searched by. Keys are compared, paths are
// shown: with case ignored two spellings give one key, while path keeps the spelling passed in.
// For a root parentKey stays empty.
TestFileSystem::Resolved TestFileSystem::Resolve(const char* path) const {
  Cp932Path resolved = ResolveCp932Path(current_, SplitCp932Path(path));
  Resolved result;
  result.usable = !refuseUnconvertible_ || std::all_of(resolved.names.begin(), resolved.names.end(), ValidCp932);
  result.path = FormatCp932Path(resolved);
  result.key = ignoreCase_ ? FoldCase(result.path) : result.path;
  result.isRoot = resolved.names.empty();
  if (!result.isRoot) {
    // Shortens the same object to get the parent, so path and isRoot have to be taken before this.
    resolved.names.pop_back();
    std::string parent = FormatCp932Path(resolved);
    result.parentKey = ignoreCase_ ? FoldCase(parent) : parent;
  }
  return result;
}

bool TestFileSystem::RefusedUnusable(const Resolved& resolved, const std::string& entry) {
  if (resolved.usable) {
    return false;
  }
  Note(entry + " failed");
  Fail(FileError::BadName);
  return true;
}

// Null for a root too, as roots have no node; callers that accept roots test isRoot or
// IsDirectoryKey. The pointer goes into the map and dies when that node is erased.
const TestFileSystem::Node* TestFileSystem::Find(const Resolved& resolved) const {
  auto found = nodes_.find(resolved.key);
  return found == nodes_.end() ? nullptr : &found->second;
}

bool TestFileSystem::IsDirectoryKey(const std::string& key) const {
  // Roots ("X:\") end in their separator; every other directory is a node.
  if (!key.empty() && key.back() == '\\' && key.size() == 3) {
    return true;
  }
  auto found = nodes_.find(key);
  return found != nodes_.end() && found->second.directory;
}

// Does not look at whether the target exists or how long its name is; callers check those where
// they matter. The parent must already be there, unlike in AddFile, which makes it.
bool TestFileSystem::MayCreate(const Resolved& resolved) const {
  return !resolved.isRoot && !refuseAllCreates_ && refusedPaths_.count(resolved.key) == 0 &&
         refusedDirectories_.count(resolved.parentKey) == 0 && !IsReadOnly(resolved.parentKey) &&
         IsDirectoryKey(resolved.parentKey);
}

std::size_t TestFileSystem::WriteAllowance(std::size_t count, std::uint64_t position) {
  ++writesSeen_;
  // With failWrite_ 3 and partialBytes_ 10, writes 1 and 2 pass and the third stores at most 10
  // bytes. With failFromThenOn_ set, the fourth and later ones are cut the same way. This fault is
  // tested before the size limit.
  if (failWrite_ > 0 && (writesSeen_ == failWrite_ || (failFromThenOn_ && writesSeen_ > failWrite_))) {
    lastError_ = FileError::NoSpace;
    return std::min(count, partialBytes_);
  }
  if (fileSizeLimit_ > 0 && position + count > fileSizeLimit_) {
    lastError_ = FileError::TooLarge;
    // With a limit of 100, a write of 20 at 90 stores 10. At 100 or beyond it stores 0, and the
    // test keeps the unsigned subtraction from wrapping.
    return position >= fileSizeLimit_ ? 0 : static_cast<std::size_t>(fileSizeLimit_ - position);
  }
  return count;
}

FileError TestFileSystem::CreateRefusal(const Resolved& resolved) const {
  return resolved.isRoot || IsDirectoryKey(resolved.parentKey) ? FileError::Denied : FileError::NotFound;
}

// The first reason that applies wins: a missing source, then a directory as source, then an
// occupied target, then whatever keeps the target from being created.
FileError TestFileSystem::CopyRefusal(const Node* source, const Resolved& target) const {
  if (source == nullptr) {
    return FileError::NotFound;
  }
  if (source->directory) {
    return FileError::NotRegular;
  }
  return Find(target) != nullptr ? FileError::Exists : CreateRefusal(target);
}

bool TestFileSystem::NameTooLong(const Resolved& resolved) const {
  if (nameLengthLimit_ == 0) {
    return false;
  }
  Cp932Path split = SplitCp932Path(resolved.path.c_str());
  // Measured in bytes, so a two-byte character counts as two. With a limit of 8, a name of 8 bytes
  // passes and one of 9 does not.
  return !split.names.empty() && split.names.back().size() > nameLengthLimit_;
}

void TestFileSystem::Forget(const std::string& path) {
  // Temporary names carry a running number, so the path singles out one entry. A path that is not
  // listed changes nothing.
  pending_.erase(std::remove(pending_.begin(), pending_.end(), path), pending_.end());
}

// Directories do not count, special entries do. A commit to a free name moves a file from pending_
// to nodes_ and leaves the total unchanged.
int TestFileSystem::EntryCount() const {
  int count = static_cast<int>(pending_.size());
  for (const auto& [key, node] : nodes_) count += node.directory ? 0 : 1;
  return count;
}

void TestFileSystem::AppearBeforeCommit(const char* path, const std::string& bytes) {
  // Kept until Commit reaches this key and used up there. A second call for the same path before
  // that replaces the bytes.
  appearing_[Resolve(path).key] = bytes;
}

void TestFileSystem::AddDirectory(const char* path) {
  Cp932Path resolved = ResolveCp932Path(current_, SplitCp932Path(path));
  Cp932Path partial;
  partial.drive = resolved.drive;
  partial.rooted = resolved.rooted;
  // Works from the root down, so "C:\a\b" adds "C:\a" and then "C:\a\b". Nodes already present
  // stay as they are, with their first spelling. The create faults are not consulted, so a test
  // can fill a directory it has made read-only.
  for (const auto& name : resolved.names) {
    partial.names.push_back(name);
    std::string text = FormatCp932Path(partial);
    std::string key = ignoreCase_ ? FoldCase(text) : text;
    if (nodes_.count(key) == 0) {
      nodes_[key] = Node{true, text, nullptr};
    }
  }
}

void TestFileSystem::AddFile(const char* path, const std::string& bytes) {
  Resolved resolved = Resolve(path);
  Cp932Path parent = ResolveCp932Path(current_, SplitCp932Path(path));
  if (!parent.names.empty()) {
    parent.names.pop_back();
  }
  AddDirectory(FormatCp932Path(parent).c_str());
  // Puts in a new buffer, so a handle opened on an earlier file of this name keeps the old bytes.
  // Opening with CreateWrite instead empties the shared buffer.
  nodes_[resolved.key] = Node{false, resolved.path, std::make_shared<std::string>(bytes)};
}

void TestFileSystem::AddSpecial(const char* path) {
  AddFile(path, "");
  Resolved resolved = Resolve(path);
  nodes_[resolved.key].special = true;
}

void TestFileSystem::Protect(const char* path) { protected_.insert(Resolve(path).key); }

int TestFileSystem::IsSpecial(const char* path) const {
  const Node* node = Find(Resolve(path));
  return node != nullptr && node->special;
}

// Looks straight into the tree: nothing is logged, MakeUnreadable does not apply, and writes not
// yet closed are seen. On 0 bytes is left untouched, which Contents relies on to return "".
int TestFileSystem::ReadFile(const char* path, std::string& bytes) const {
  const Node* node = Find(Resolve(path));
  if (node == nullptr || node->directory || node->special) {
    return 0;
  }
  bytes = *node->data;
  return 1;
}

std::string TestFileSystem::Contents(const char* path) const {
  std::string bytes;
  ReadFile(path, bytes);
  return bytes;
}

// The order is that of the keys, so folded names decide it when case is ignored. Special entries
// are listed, uncommitted temporaries are not.
std::vector<std::string> TestFileSystem::Files() const {
  std::vector<std::string> files;
  for (const auto& [key, node] : nodes_) {
    if (!node.directory) {
      files.push_back(node.path);
    }
  }
  return files;
}

void TestFileSystem::FailWrite(int nth, bool fromThenOn, std::size_t partialBytes) {
  // Restarting the count makes nth relative to this call. An nth of 0 turns the fault off.
  writesSeen_ = 0;
  failWrite_ = nth;
  failFromThenOn_ = fromThenOn;
  partialBytes_ = partialBytes;
}

// This and the setters below resolve the path now, so a later SetCurrentDirectory does not move
// the fault. The file need not exist yet.
void TestFileSystem::RefuseCreate(const char* path) { refusedPaths_.insert(Resolve(path).key); }

void TestFileSystem::RefuseCreatesIn(const char* directory) { refusedDirectories_.insert(Resolve(directory).key); }

void TestFileSystem::MakeReadOnly(const char* directory) { readOnly_.insert(Resolve(directory).key); }

// Open consults this for Read and ReadWriteExisting; WriteExisting still gets through.
void TestFileSystem::MakeUnreadable(const char* path) { unreadable_.insert(Resolve(path).key); }

void TestFileSystem::VanishAfterOpen(const char* path, int nthOpen) { vanishAfter_[Resolve(path).key] = nthOpen; }

std::unique_ptr<File> TestFileSystem::Open(const char* path, FileMode mode) {
  Resolved resolved = Resolve(path);
  std::string entry = std::string("open ") + ModeName(mode) + " " + resolved.path;
  if (RefusedUnusable(resolved, entry)) {
    return nullptr;
  }
  auto found = nodes_.find(resolved.key);
  bool exists = found != nodes_.end();
  if ((exists && (found->second.directory || found->second.special)) || resolved.isRoot) {
    Note(entry + " failed");
    // A root has no node, so exists is false and even CreateNew on it reports NotRegular.
    Fail(exists && mode == FileMode::CreateNew ? FileError::Exists : FileError::NotRegular);
    return nullptr;
  }
  std::shared_ptr<std::string> data;
  if (Creates(mode)) {
    // The length limit is for new names; a file already in the tree can be reopened and emptied
    // whatever its length.
    if ((exists && mode == FileMode::CreateNew) || !MayCreate(resolved) || (!exists && NameTooLong(resolved))) {
      Note(entry + " failed");
      Fail(exists ? FileError::Exists : NameTooLong(resolved) ? FileError::NameTooLong : FileError::Denied);
      return nullptr;
    }
    if (exists) {
      data = found->second.data;
      // Empties the buffer in place instead of replacing it, so other handles on this file see it
      // shrink to nothing at once.
      data->clear();
    } else {
      data = std::make_shared<std::string>();
      // The file is in the tree from here on, before a byte is written.
      nodes_[resolved.key] = Node{false, resolved.path, data};
    }
  } else {
    if (!exists || (Writes(mode) && IsReadOnly(resolved.parentKey)) ||
        (Reads(mode) && unreadable_.count(resolved.key) != 0)) {
      Note(entry + " failed");
      Fail(exists ? FileError::Denied : FileError::NotFound);
      return nullptr;
    }
    data = found->second.data;
  }
  Note(entry);
  auto file = std::make_unique<TestFile>(*this, resolved.path, data, mode);
  auto vanish = vanishAfter_.find(resolved.key);
  // Reached by successful opens alone, so failed ones do not count. With nthOpen 2 the first open
  // leaves 1 and the second leaves 0 and erases the node. The handle made above already shares the
  // buffer and can go on reading.
  if (vanish != vanishAfter_.end() && --vanish->second <= 0) {
    vanishAfter_.erase(vanish);
    nodes_.erase(resolved.key);
  }
  return file;
}

int TestFileSystem::Remove(const char* path) {
  Resolved resolved = Resolve(path);
  if (RefusedUnusable(resolved, "remove " + resolved.path)) {
    return 0;
  }
  const Node* node = Find(resolved);
  if (node == nullptr || node->directory || node->special || IsReadOnly(resolved.parentKey)) {
    Note("remove " + resolved.path + " failed");
    return Fail(node == nullptr                        ? FileError::NotFound
                : node->directory || node->special ? FileError::NotRegular
                                                   : FileError::Denied);
  }
  // Handles still open keep their buffer. From here node points to an erased entry and must not be
  // used.
  nodes_.erase(resolved.key);
  Note("remove " + resolved.path);
  return 1;
}

// Directories and special entries give 0. A missing file is an answer, not a failure, so the last
// error stays as it was; nothing is logged either.
int TestFileSystem::Exists(const char* path) {
  const Resolved resolved = Resolve(path);
  if (!resolved.usable) {
    return Fail(FileError::BadName);
  }
  const Node* node = Find(resolved);
  return node != nullptr && !node->directory && !node->special;
}

int TestFileSystem::DirectoryExists(const char* path) {
  const Resolved resolved = Resolve(path);
  return resolved.usable ? IsDirectoryKey(resolved.key) : Fail(FileError::BadName);
}

int TestFileSystem::CopyNoReplace(const char* from, const char* to) {
  Resolved source = Resolve(from);
  Resolved target = Resolve(to);
  std::string entry = "copy " + source.path + " " + target.path;
  if (RefusedUnusable(source, entry) || RefusedUnusable(target, entry)) {
    return 0;
  }
  const Node* node = Find(source);
  if (node == nullptr || node->directory || Find(target) != nullptr || !MayCreate(target)) {
    Note(entry + " failed");
    return Fail(CopyRefusal(node, target));
  }
  // The copy gets a buffer of its own, so later writes to the source do not reach it.
  nodes_[target.key] = Node{false, target.path, std::make_shared<std::string>(*node->data)};
  Note(entry);
  return 1;
}

int TestFileSystem::MoveNoReplace(const char* from, const char* to) {
  Resolved source = Resolve(from);
  Resolved target = Resolve(to);
  std::string entry = "move " + source.path + " " + target.path;
  if (RefusedUnusable(source, entry) || RefusedUnusable(target, entry)) {
    return 0;
  }
  const Node* node = Find(source);
  // Moving takes a name out of the source directory, so that directory must be writable too. A
  // move onto itself is refused because the target is found.
  if (node == nullptr || node->directory || Find(target) != nullptr || !MayCreate(target) ||
      IsReadOnly(source.parentKey)) {
    Note(entry + " failed");
    return Fail(CopyRefusal(node, target));  // a read-only source directory: Denied
  }
  // Built before the erase, since node points into the map. The buffer is shared, not copied: a
  // handle open on the old name goes on writing to the moved file and logs the old path.
  Node moved{false, target.path, node->data};
  nodes_.erase(source.key);
  nodes_[target.key] = moved;
  Note(entry);
  return 1;
}

int TestFileSystem::GetCurrentDirectory(char* buffer, std::size_t size) {
  std::string text = FormatCp932Path(current_);
  // The closing zero needs room as well: "C:\" takes a buffer of 4 bytes.
  if (size == 0 || text.size() >= size) {
    return Fail(FileError::NameTooLong);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}

int TestFileSystem::SetCurrentDirectory(const char* path) {
  if (!DirectoryExists(path)) {
    return 0;
  }
  // Replaced only after the check, so a failed call leaves relative paths meaning what they did.
  current_ = ResolveCp932Path(current_, SplitCp932Path(path));
  return 1;
}

EntryKind TestFileSystem::Inspect(const char* path) {
  Resolved resolved = Resolve(path);
  if (RefusedUnusable(resolved, "inspect " + resolved.path)) {
    return EntryKind::None;
  }
  Note("inspect " + resolved.path);
  if (resolved.isRoot || IsDirectoryKey(resolved.key)) {
    return EntryKind::Directory;
  }
  const Node* node = Find(resolved);
  if (node == nullptr) {
    return EntryKind::None;
  }
  if (node->special) {
    return EntryKind::Other;
  }
  // Only a file in the tree gets this far: a protected path with no file is None, and a protected
  // special entry is Other.
  return protected_.count(resolved.key) != 0 ? EntryKind::Protected : EntryKind::File;
}

std::unique_ptr<File> TestFileSystem::CreateTemporary(const char* directory) {
  // The directory checked by itself: joined to a name, a cut two-byte character at its end would
  // take the separator for its second byte.
  const Resolved where = Resolve(directory);
  if (RefusedUnusable(where, "temporary " + where.path)) {
    return nullptr;
  }
  // Named for the log only: the file has no name in the tree until it is committed.
  char joined[PATH_BUFFER_SIZE];
  char name[32];
  // The number is used up even when the creation is refused below: if "~t2" fails, the next is
  // "~t3".
  std::snprintf(name, sizeof name, "~t%d", ++temporaryCounter_);
  if (!JoinPath(joined, directory, name)) {
    Fail(FileError::NameTooLong);
    return nullptr;
  }
  const Resolved resolved = Resolve(joined);
  const std::string entry = "temporary " + resolved.path;
  if (RefusedUnusable(resolved, entry)) {
    return nullptr;
  }
  if (!MayCreate(resolved)) {
    Note(entry + " failed");
    Fail(CreateRefusal(resolved));
    return nullptr;
  }
  // With entryLimit_ 5, three files and two pending temporaries leave no room for another. When
  // both limits are hit, NoSpace is reported.
  if ((entryLimit_ > 0 && EntryCount() >= entryLimit_) ||
      (openTemporaryLimit_ > 0 && static_cast<int>(pending_.size()) >= openTemporaryLimit_)) {
    Note(entry + " failed");
    Fail(entryLimit_ > 0 && EntryCount() >= entryLimit_ ? FileError::NoSpace : FileError::TooManyOpen);
    return nullptr;
  }
  // Listed here and taken off by Forget, either in Commit or when the handle is destroyed
  // uncommitted.
  pending_.push_back(resolved.path);
  Note(entry);
  return std::make_unique<TestFile>(*this, resolved.path, std::make_shared<std::string>(), FileMode::CreateReadWrite,
                                    false, true);
}

int TestFileSystem::Commit(File& file, const char* target, Replace replace) {
  // Gives null for a File of another class; the log then shows "?" and the commit is refused with
  // Other.
  auto* temporary = dynamic_cast<TestFile*>(&file);
  const Resolved destination = Resolve(target);
  const std::string source = temporary != nullptr ? temporary->Path() : "?";
  const std::string entry = (replace == Replace::Yes ? "replace " : "commit ") + source + " " + destination.path;
  if (RefusedUnusable(destination, entry)) {
    return 0;
  }
  auto appearing = appearing_.find(destination.key);
  // Must come before the lookup below, so that Replace::No finds the newcomer and fails with
  // Exists, while Replace::Yes overwrites it.
  if (appearing != appearing_.end()) {
    nodes_[destination.key] = Node{false, destination.path, std::make_shared<std::string>(appearing->second)};
    appearing_.erase(appearing);
  }
  const Node* there = Find(destination);
  FileError refusal = FileError::None;
  // The first test that matches names the error. Ordinary and scratch files fail here, as does a
  // temporary committed before.
  if (temporary == nullptr || !temporary->Committable()) {
    refusal = FileError::Other;
  } else if (protected_.count(destination.key) != 0) {
    refusal = FileError::Protected;
  } else if (IsDirectoryKey(destination.key)) {
    refusal = replace == Replace::Yes ? FileError::NotRegular : FileError::Exists;
  } else if (there != nullptr && replace == Replace::No) {
    refusal = FileError::Exists;
  } else if (!MayCreate(destination)) {
    refusal = FileError::Denied;
  } else if (there == nullptr && NameTooLong(destination)) {
    refusal = FileError::NameTooLong;
  } else if (commitOpenLimit_ > 0 && static_cast<int>(pending_.size()) > commitOpenLimit_) {
    // The file being committed is still in pending_ and counts. With a limit of 2, a commit fails
    // while three are alive and works once one of them is gone.
    refusal = FileError::NoSpace;
  }
  // The temporary stays pending after a refusal, so the caller can try again or use another name.
  if (refusal != FileError::None) {
    Note(entry + " failed");
    return Fail(refusal);
  }
  // Replaces the whole node, which also clears special: a link is replaced, not followed. Handles
  // on the old file keep its buffer.
  nodes_[destination.key] = Node{false, destination.path, temporary->Data()};
  // Both steps are needed: without this one the destructor would log a drop, and without Forget
  // the file would count twice in EntryCount.
  temporary->MarkCommitted();
  Forget(source);
  Note(entry);
  return 1;
}

std::unique_ptr<File> TestFileSystem::CreateScratch(const char* directory) {
  Resolved resolved = Resolve(directory);
  std::string entry = "scratch " + resolved.path;
  if (RefusedUnusable(resolved, entry)) {
    return nullptr;
  }
  // The directory itself is where the file would go, so its own key is tested and not its
  // parent's.
  if (!IsDirectoryKey(resolved.key) || refuseAllCreates_ || refuseScratch_ || refusedDirectories_.count(resolved.key) != 0 ||
      IsReadOnly(resolved.key)) {
    Note(entry + " failed");
    Fail(FileError::Denied);
    return nullptr;
  }
  Note(entry);
  // Enters neither nodes_ nor pending_, so the limits on entries and temporaries do not see it.
  // Later log entries call it "(scratch)".
  return std::make_unique<TestFile>(*this, "(scratch)", std::make_shared<std::string>(), FileMode::CreateReadWrite,
                                    true);
}

}  // namespace kovessa
