// Property: for any plain file name of 1 to 255 bytes, in a target directory where the first
// input byte decides what exists and what can be created, AssignShortName records an entry
// that the list reader accepts, with a short name of 1 to 14 bytes that is neither the rename
// list nor the rename program, and leaves no file behind from its creation tests.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "longnames/rename_list.h"
#include "longnames/short_names.h"
#include "platform/test_file_system.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  if (size < 2 || size > 256) {
    return 0;
  }
  const std::uint8_t setting = data[0];
  std::string stored(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!IsPlainFileName(stored.data(), stored.size())) {
    return 0;
  }
  TestFileSystem fs((setting & 1) != 0);
  fs.AddDirectory("O:\\OUT");
  if (setting & 2) {
    fs.RefuseCreatesIn("O:\\OUT");
  }
  if (setting & 4) {
    fs.AddFile(("O:\\OUT\\" + stored).c_str(), "x");  // the stored name itself exists
  }
  std::size_t filesBefore = fs.Files().size();

  auto list = fs.Open("O:\\InFile.dat", FileMode::CreateReadWrite);
  WriteRenameCount(list.get(), 1);
  char name[260] = {};
  std::memcpy(name, stored.data(), stored.size());
  AssignShortName(fs, list.get(), name, (setting & 8) ? "O:\\OUT\\" : "O:\\OUT");

  std::size_t shortLength = std::strlen(name);
  Check(shortLength >= 1 && shortLength <= MAX_SHORT_NAME_LENGTH);
  Check(!IsReservedName(name));
  Check(fs.Files().size() == filesBefore + 1);  // only the list was added

  list->Seek(0);
  RenameList reader;
  Check(BeginRenameList(reader, *list));
  RenameEntry entry;
  Check(ReadNextRenameEntry(reader, entry));
  Check(std::strcmp(entry.shortName, name) == 0);
  Check(std::string(entry.longName, entry.longLength) == stored);
  Check(entry.nameState == NAME_SHORT);
  return 0;
}
