// Property: extracting any container into the in-memory file system never reads outside the
// blocks, writes only inside the target directory, leaves no file open and no temporary file
// or reservation, never touches a link or FIFO, and reports exactly what lies on disk: every
// file written lies under a name of its own. And files read by jobs of their own, run newest
// first, give the same summary, the same files with the same bytes and the same questions and
// reports as the one stream read in order.
//
// Input: byte 0 holds options (bit 0: drop the last block; bit 1: a file system that ignores
// case; bit 2: decline every overwrite; bit 3: files already in the target; bit 4: the long-name
// road; bit 5: no rename list; bit 6: a FIFO planted at "a.txt"; bit 7: names of at most 12
// bytes); the rest is the container stream, cut into blocks. The cipher is keyed from the padded key "fuzz", as the key
// check leaves it, whether or not the check block agrees.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "container/key_check.h"
#include "container/extract_all.h"
#include "creator/container_writer.h"
#include "engine/ordered_file_jobs.h"
#include "longnames/name_set.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"

namespace {

using namespace kovessa;

struct Outcome {
  int result = 0;
  ExtractionSummary summary;
  std::vector<std::string> files;
  std::vector<std::string> contents;
  std::vector<std::string> events;
};

// One extraction of `blocks` into a fresh file system, its properties checked.
Outcome Extract(std::uint8_t options, const std::vector<std::vector<std::uint8_t>>& blocks, FileJobsMaker* jobs) {
  MemoryBlockSource source;
  source.SetBlocks(blocks);

  TestFileSystem files((options & 2) != 0);
  files.AddDirectory("O:\\out");
  files.AddDirectory("O:\\work");
  files.SetCurrentDirectory("O:\\work");
  if (options & 8) {
    files.AddFile("O:\\out\\a.txt", "existing");
    files.AddFile("O:\\out\\InFile.dat", "old list");
  }
  if (options & 64) files.AddSpecial("O:\\out\\a.txt");
  if (options & 128) files.LimitNameLength(12);
  RecordingExtractionUser user;
  user.defaultAnswer = (options & 4) ? 0 : 1;

  ContainerContext context;
  if (!OpenBlock(context, source, "BLOCK0", BLOCK_TYPE)) std::abort();
  char padded[KEY_BUFFER_SIZE] = "fuzz";
  PadKey(padded);
  if (CheckKey(reinterpret_cast<const std::uint8_t*>(padded), context) == KeyVerdict::Damaged) {
    BlowfishSetKey(context.cipher, reinterpret_cast<const std::uint8_t*>(padded), 16);
  }
  Outcome outcome;
  ExtractionSummary& summary = outcome.summary;
  ExtractionOptions how;
  how.names = (options & 16) ? NameRoad::LongNames : NameRoad::ShortNames;
  how.writeRenameList = (options & 32) == 0;
  how.fileJobsMaker = jobs;
  const int result = ExtractAll(context, source, files, user, "O:\\out", &summary, how);
  CloseBlock(context);

  if (result != (summary.failure == ExtractFailure::None ? 1 : 0)) std::abort();
  if (files.OpenFileCount() != 0) std::abort();
  if (source.acquireCount != source.releaseCount) std::abort();
  if (!files.PendingTemporaries().empty() || files.OpenScratchCount() != 0) std::abort();
  if ((options & 64) && !files.IsSpecial("O:\\out\\a.txt")) std::abort();
  NameSet onDisk;
  for (const ExtractedFile& file : summary.files) {
    const bool written = file.status == FileStatus::Written || file.status == FileStatus::KeptShortName ||
                         file.status == FileStatus::FallbackName;
    if (written != !file.path.empty()) std::abort();
    if (!written) continue;
    if (!files.Exists(file.path.c_str()) || onDisk.Contains(file.name)) std::abort();
    onDisk.Add(file.name);
  }
  for (const std::string& path : files.Files()) {
    if (path.rfind("O:\\out\\", 0) != 0) std::abort();
  }
  for (const std::string& path : user.writtenFiles) {
    if (!files.Exists(path.c_str())) std::abort();
  }
  outcome.result = result;
  outcome.files = files.Files();
  for (const std::string& path : outcome.files) outcome.contents.push_back(files.Contents(path.c_str()));
  outcome.events = user.events;
  return outcome;
}

bool SameSummary(const ExtractionSummary& a, const ExtractionSummary& b) {
  if (a.failure != b.failure || a.failedName != b.failedName || a.written != b.written || a.declined != b.declined ||
      a.passedOver != b.passedOver || a.listWritten != b.listWritten || a.listDeclined != b.listDeclined ||
      a.listReason != b.listReason || a.files.size() != b.files.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    const ExtractedFile& x = a.files[i];
    const ExtractedFile& y = b.files[i];
    if (x.storedName != y.storedName || x.name != y.name || x.path != y.path || x.status != y.status ||
        x.reason != y.reason) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  std::vector<std::uint8_t> stream(data + 1, data + size);
  auto blocks = CutIntoBlocks(stream);
  if ((options & 1) && blocks.size() > 1) blocks.pop_back();
  const Outcome inOrder = Extract(options, blocks, nullptr);
  engine::OrderedFileJobsMaker newestFirst(engine::JobOrder::NewestFirst, 3);
  const Outcome byJobs = Extract(options, blocks, &newestFirst);
  if (byJobs.result != inOrder.result || !SameSummary(byJobs.summary, inOrder.summary)) std::abort();
  if (byJobs.files != inOrder.files || byJobs.contents != inOrder.contents || byJobs.events != inOrder.events) {
    std::abort();
  }
  return 0;
}
