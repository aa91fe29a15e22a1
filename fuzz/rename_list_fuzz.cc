// Property: any bytes as "InFile.dat" are read entry by entry without reading outside a buffer,
// and both modes of the rename program (and a drop walk over the same bytes) end cleanly, with
// the reports in their order: Reset, one report per entry read, Done only after all of them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "longnames/rename_list.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"
#include "renamer/rename_program.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

constexpr const char* kList = "O:\\OUT\\InFile.dat";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TestFileSystem fs(size > 0 && (data[0] & 1) != 0);
  fs.AddFile(kList, bytes);

  // The reader alone; every entry's short-name file is made so that the rename mode copies.
  std::size_t entriesRead = 0;
  bool complete = false;
  {
    auto file = fs.Open(kList, FileMode::Read);
    RenameList list;
    if (BeginRenameList(list, *file)) {
      RenameEntry entry;
      while (ReadNextRenameEntry(list, entry)) {
        Check(entry.shortLength >= 1 && entry.shortLength <= MAX_SHORT_NAME_LENGTH);
        Check(entry.longLength >= 1);
        Check(std::string(entry.shortName).size() == entry.shortLength);
        Check(std::string(entry.longName).size() == entry.longLength);
        if (entriesRead < 64 && !IsReservedName(entry.shortName)) {
          fs.AddFile((std::string("O:\\OUT\\") + entry.shortName).c_str(), "x");
        }
        ++entriesRead;
      }
      complete = !list.damaged;
      Check(list.entriesRead == entriesRead);
    }
  }

  RecordingRenameReports reports;
  int renamed = RunRenameProgram(fs, reports, "O:\\OUT");
  Check(renamed == (complete ? 1 : 0));
  if (size >= 2) {
    Check(!reports.events.empty() && reports.events.front() == "reset");
    Check(reports.events.size() == 1 + entriesRead + (complete ? 1 : 0));
    Check((reports.events.back() == "done") == complete);
  } else {
    Check(reports.events.empty());
  }
  Check(fs.OpenFileCount() == 0);

  RecordingRenameReports deleteReports;
  RunRenameProgram(fs, deleteReports, "O:\\OUT -d");
  Check(deleteReports.events.empty());
  Check(fs.OpenFileCount() == 0);

  // A drop walk over the same bytes, from their end.
  {
    auto file = fs.Open(kList, FileMode::ReadWriteExisting);
    if (file != nullptr) {
      std::uint64_t end = file->Size();
      file->Seek(end);
      DropLastRenameEntry(file.get());
      Check(file->Position() <= end);
    }
  }
  return 0;
}
