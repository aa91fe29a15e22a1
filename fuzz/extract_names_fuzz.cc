// Property: whatever names a container stores, extraction gives every file a name of its own
// (no two alike in any case), writes each file's own bytes under it, reports only what lies on
// disk, never touches a link or FIFO or a file the user kept, leaves no temporary file behind,
// and drops no data where nothing stands in its way.
//
// Input: byte 0 holds options (bit 0: the long-name road; bit 1: a file system that ignores
// case; bit 2: a file already lies at the first stored name; bit 3: a FIFO lies at the second
// stored name; bit 4: names of at most 12 bytes; bit 5: decline every overwrite; bit 6: a
// compressed container); the rest is up to 16 stored names separated by zero bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "container/key_check.h"
#include "container/extract_all.h"
#include "container/plain_file_name.h"
#include "creator/container_writer.h"
#include "longnames/name_set.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  if (size < 2) return 0;
  const std::uint8_t options = data[0];
  ContainerRecipe recipe;
  recipe.key = "fuzz";
  recipe.flags = (options & 64) ? 0x8000 : 0;
  std::string name;
  for (std::size_t i = 1; i <= size && recipe.files.size() < 16; ++i) {
    if (i == size || data[i] == 0) {
      if (name.empty() || name.size() > 255) return 0;
      const std::string contents = "file " + std::to_string(recipe.files.size());
      recipe.files.push_back({name, std::vector<std::uint8_t>(contents.begin(), contents.end())});
      name.clear();
    } else {
      name.push_back(static_cast<char>(data[i]));
    }
  }
  MemoryBlockSource source = MakeContainerBlocks(recipe);

  TestFileSystem files((options & 2) != 0);
  files.AddDirectory("O:\\out");
  // What the user has: a file or a FIFO at a stored name, as reduced.
  std::string planted[2];
  for (int i = 0; i < 2 && i < static_cast<int>(recipe.files.size()); ++i) {
    std::string reduced = recipe.files[static_cast<std::size_t>(i)].name;
    reduced = reduced.substr(0, reduced.find('\0'));
    std::vector<char> buffer(reduced.begin(), reduced.end());
    buffer.push_back('\0');
    ReduceToPlainFileName(buffer.data());
    if (IsCleanFileName(buffer.data())) planted[i] = std::string("O:\\out\\") + buffer.data();
  }
  const bool planting = !planted[0].empty() && (options & 4);
  const bool fifo = !planted[1].empty() && (options & 8) && FoldedName(planted[1]) != FoldedName(planted[0]);
  if (planting) files.AddFile(planted[0].c_str(), "the user's");
  if (fifo) files.AddSpecial(planted[1].c_str());
  if (options & 16) files.LimitNameLength(12);

  RecordingExtractionUser user;
  user.defaultAnswer = (options & 32) ? 0 : 1;
  ContainerContext context;
  Check(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE) == 1);
  char padded[KEY_BUFFER_SIZE] = "fuzz";
  PadKey(padded);
  Check(CheckKey(reinterpret_cast<const std::uint8_t*>(padded), context) == KeyVerdict::Accepted);
  ExtractionSummary summary;
  ExtractionOptions how;
  how.names = (options & 1) ? NameRoad::LongNames : NameRoad::ShortNames;
  const int result = ExtractAll(context, source, files, user, "O:\\out", &summary, how);
  CloseBlock(context);

  Check(result == (summary.AllWritten() ? 1 : 0));
  Check(files.OpenFileCount() == 0 && files.PendingTemporaries().empty() && files.OpenScratchCount() == 0);
  Check(summary.files.size() == recipe.files.size());
  if (fifo) Check(files.IsSpecial(planted[1].c_str()));
  if (planting && (options & 32)) Check(files.Contents(planted[0].c_str()) == "the user's");
  NameSet given;
  for (std::size_t i = 0; i < summary.files.size(); ++i) {
    const ExtractedFile& file = summary.files[i];
    const bool onDisk = file.status == FileStatus::Written || file.status == FileStatus::KeptShortName ||
                        file.status == FileStatus::FallbackName;
    Check(onDisk == !file.path.empty());
    if (!onDisk) {
      // Only what stands in the way keeps a file off the disk.
      Check(planting || fifo || (options & 16));
      continue;
    }
    Check(!given.Contains(file.name));
    given.Add(file.name);
    Check(file.path == "O:\\out\\" + file.name);
    Check(files.Contents(file.path.c_str()) == "file " + std::to_string(i));
    Check(IsCleanFileName(file.name.c_str()));
  }
  for (const std::string& path : user.writtenFiles) Check(files.Exists(path.c_str()) == 1);
  return 0;
}
