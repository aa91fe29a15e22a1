// Property: extracting any container into the in-memory file system never reads outside the
// blocks, writes only inside the target directory, leaves no file open and no temporary file
// or reservation, never touches a link or FIFO, and reports exactly what lies on disk: every
// file written lies under a name of its own.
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
#include "longnames/name_set.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  std::vector<std::uint8_t> stream(data + 1, data + size);
  auto blocks = CutIntoBlocks(stream);
  if ((options & 1) && blocks.size() > 1) blocks.pop_back();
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
  ExtractionSummary summary;
  ExtractionOptions how;
  how.names = (options & 16) ? NameRoad::LongNames : NameRoad::ShortNames;
  how.writeRenameList = (options & 32) == 0;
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
  return 0;
}
