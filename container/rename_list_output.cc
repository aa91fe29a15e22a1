#include "container/rename_list_output.h"

#include <cstdint>
#include <memory>

#include "container/file_streams.h"
#include "container/file_target.h"
#include "longnames/path_join.h"
#include "longnames/rename_list.h"

namespace kovessa {

namespace {

// The count, then per entry the short and the long name (each a length byte and its bytes) and
// the state. Returns whether every byte was written and the file closed.
bool WriteEntries(File& output, const std::vector<ListEntry>& list) {
  FileWriter writer(output);
  std::uint8_t count[2] = {static_cast<std::uint8_t>(list.size() & 0xFF), static_cast<std::uint8_t>(list.size() >> 8)};
  writer.Write(count, 2);
  for (const ListEntry& entry : list) {
    for (const std::string* text : {&entry.shortName, &entry.longName}) {
      const auto length = static_cast<std::uint8_t>(text->size() & 0xFF);
      writer.Write(&length, 1);
      writer.Write(reinterpret_cast<const std::uint8_t*>(text->data()), length);
    }
    writer.Write(&entry.state, 1);
  }
  return writer.Close() != 0;
}

// Records in the summary a target the list cannot go to; false then.
bool Usable(ExtractionSummary& summary, const Target& target) {
  if (target.kind == Target::Kind::Declined) {
    summary.listDeclined = true;
    return false;
  }
  if (target.kind != Target::Kind::Ready) {
    summary.listReason = target.reason;
    return false;
  }
  return true;
}

}  // namespace

void WriteRenameList(ExtractionRun& run) {
  ExtractionSummary& summary = run.summary;
  char path[PATH_BUFFER_SIZE];
  if (!JoinPath(path, run.directory, RENAME_LIST_NAME)) {
    summary.listReason = FileReason::PathTooLong;
    return;
  }
  summary.listPath = path;
  Target target = PrepareTarget(run, path, true);
  if (!Usable(summary, target)) return;
  std::unique_ptr<File> output = run.files.CreateTemporary(run.directory);
  if (output == nullptr) {
    summary.listReason = ReasonOfCreateError(run.files.LastError());
    return;
  }
  if (!WriteEntries(*output, run.list)) {
    summary.listReason = ReasonOfWriteError(run.files.LastError());
    return;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (run.files.Commit(*output, path, target.replace ? FileSystem::Replace::Yes : FileSystem::Replace::No)) {
      summary.listWritten = true;
      return;
    }
    const FileError error = run.files.LastError();
    if (error != FileError::Exists || target.replace) {
      summary.listReason = ReasonOfCreateError(error);
      return;
    }
    // A file of its name came meanwhile: asked about like one that was there before.
    target = PrepareTarget(run, path, true);
    if (!Usable(summary, target)) return;
  }
  summary.listReason = FileReason::NotRegularFile;
}

}  // namespace kovessa
