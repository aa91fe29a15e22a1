// The run of an extraction: the header read, the names settled, each file taken down the road
// that suits the container, then the rename list.
#include "container/extract_all.h"

#include <cstddef>
#include <memory>

#include "container/extraction_names.h"
#include "container/extraction_record.h"
#include "container/extraction_run.h"
#include "container/file_road.h"
#include "container/rename_list_output.h"
#include "container/stored_file_job.h"

namespace kovessa {

namespace {

bool Flagged(const std::vector<bool>* flags, int index) {
  const auto at = static_cast<std::size_t>(index);
  return flags != nullptr && at < flags->size() && (*flags)[at];
}

bool Chosen(const ExtractionRun& run, int index) {
  return run.options.chosen == nullptr || Flagged(run.options.chosen, index);
}

void ExtractFile(ExtractionRun& run, FileRoad& road, int index) {
  FileEvents events;
  if (Flagged(run.options.refusedFiles, index)) {
    events.refused = true;
    road.PassOver(index, events);
    return;
  }
  // A short name on the road of long names avoids the short names the rename list records for
  // the earlier files, which are chosen once each is in place: those files are finished first.
  const bool needsListNames = run.options.names == NameRoad::LongNames && run.options.writeRenameList;
  if (run.finishesLater && needsListNames &&
      StoredNameBar(run, run.plainNames[static_cast<std::size_t>(index)]) != FileReason::None) {
    road.FinishAll();
    if (run.streamFailed) {
      FinishFile(run, index, NeverReached());
      return;
    }
  }
  Naming naming;
  SettleName(run, index, naming, FileReason::None, false);
  if (naming.target.kind == Target::Kind::Declined) {
    events.declined = true;
    road.PassOver(index, events);
    return;
  }
  if (naming.target.kind != Target::Kind::Ready) {
    events.targetBar = naming.target.reason;
    road.PassOver(index, events);
    return;
  }
  // A file the user is known to keep is only read through, not made first in case of a yes.
  if (naming.target.askLater && run.user.KnownAnswer() == ForeseenAnswer::No) {
    events.declined = true;
    road.PassOver(index, events, &naming);
    return;
  }
  road.Write(index, std::move(naming), events);
}

void ExtractFiles(ExtractionRun& run, FileRoad& road) {
  const int count = run.header->fileCount;
  for (int i = 0; i < count; ++i) {
    if (!Chosen(run, i)) {
      bool chosenLater = false;
      for (int later = i + 1; later < count && !chosenLater; ++later) chosenLater = Chosen(run, later);
      road.LeaveOut(i, chosenLater);
      continue;
    }
    road.MakeRoom();
    if (run.streamFailed) {
      FinishFile(run, i, NeverReached());
      continue;
    }
    ExtractFile(run, road, i);
  }
  road.FinishAll();
}

void Run(ExtractionRun& run) {
  if (run.context.blockHandle == 0) {
    Fail(run, ExtractFailure::NoBlock, "");
    return;
  }
  ContainerHeader& header = *run.header;
  if (ReadContainerHeader(run.context, run.context.nameKey, header) != HeaderStatus::Ok) {
    Fail(run, ExtractFailure::DamagedHeader, "");
    return;
  }
  run.context.keyLength = header.keyLength;
  run.context.fileCount = header.fileCount;
  run.summary.files.resize(static_cast<std::size_t>(header.fileCount));
  // All names are settled before any file is written.
  SettleStoredNames(run);
  {
    FileJobsMaker* jobs = run.options.fileJobsMaker;
    const std::unique_ptr<FileRoad> road =
        jobs != nullptr && DataSpreadsOverFiles(header) ? MakeJobRoad(run, *jobs) : MakeStreamRoad(run);
    ExtractFiles(run, *road);
  }  // the stream is given back before the list is written
  if (run.options.writeRenameList) {
    WriteRenameList(run);
  }
}

}  // namespace

int ConfirmOverwrite(FileSystem& files, ExtractionUser& user, const char* path) {
  switch (files.Inspect(path)) {
    case EntryKind::None:
      return 1;
    case EntryKind::File:
      return user.ConfirmOverwrite(path) ? 1 : 0;
    default:
      return 0;
  }
}

int ExtractAll(ContainerContext& context, BlockSource& instance, FileSystem& files, ExtractionUser& user,
               const char* directory, ExtractionSummary* summary, const ExtractionOptions& options) {
  ExtractionSummary local;
  ExtractionSummary& result = summary != nullptr ? *summary : local;
  result = ExtractionSummary{};
  ExtractionRun run(context, instance, files, user, directory, result, options);
  Run(run);
  return result.AllWritten() ? 1 : 0;
}

}  // namespace kovessa
