/*
 * Turns the names of opened blocks into a share of the stream's declared length. The wrapping
 * block source notes each stream block and reports before it passes the request on, so a block
 * counts even if the inner source then fails to supply it.
 */
#include "container/stream_progress.h"

#include <memory>
#include <utility>

#include "container/block_stream.h"
#include "container/container_header.h"
#include "container/header_cursor.h"

namespace kovessa {

std::uint64_t StreamLength(const ContainerContext& context) {
  auto header = std::make_unique<ContainerHeader>();
  if (ReadContainerHeader(context, context.nameKey, *header) != HeaderStatus::Ok) return 0;
  // The header's own length is the distance from where its cursor starts to where the data begins.
  return static_cast<std::uint64_t>(header->data.position - StartHeaderCursor(context).position) + DataLength(*header);
}

bool NoteBlockOpened(StreamProgress& progress, const char* name) {
  std::uint32_t number = 0;
  if (!ParseBlockName(name, number)) return false;
  std::uint64_t reached = static_cast<std::uint64_t>(number) * BLOCK_SPAN;
  // Capped before the comparison: with a total of 2.5 spans, BLOCK3 counts as 2.5, and a later
  // BLOCK4 moves nothing.
  if (reached > progress.total) reached = progress.total;
  if (reached <= progress.done) return false;
  progress.done = reached;
  return true;
}

unsigned ProgressPercent(const StreamProgress& progress) {
  if (progress.total == 0) return 0;
  // Multiplies first, since done / total alone would give 0 until the end; 2 of 3 gives 66,
  // rounded down.
  return static_cast<unsigned>(progress.done * 100 / progress.total);
}

ProgressBlockSource::ProgressBlockSource(BlockSource& inner, std::uint64_t streamLength, Report report)
    : inner_(inner), report_(std::move(report)) {
  progress_.total = streamLength;
}

BlockView ProgressBlockSource::Acquire(const char* name, const char* type) {
  std::uint32_t number = 0;
  if (ParseBlockName(name, number)) {
    NoteBlockOpened(progress_, name);
    if (report_) report_(progress_);
  }
  return inner_.Acquire(name, type);
}

}  // namespace kovessa
