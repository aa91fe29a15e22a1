// How far a read of the container's block stream has come, judged by the blocks it opens: the
// one measure of progress that every front end shows.
//
// Opening "BLOCKn" means that the stream's first n * BLOCK_SPAN bytes are done. The whole is
// the stream as the header declares it, header and data, so the share reached at a block is
// the same whichever front end shows it.
#pragma once

#include <cstdint>
#include <functional>

#include "container/container_context.h"
#include "seams/block_source.h"

namespace kovessa {

// The bytes of the open container's stream, header and data, as its header declares them; 0
// when the header cannot be read.
std::uint64_t StreamLength(const ContainerContext& context);

struct StreamProgress {
  std::uint64_t total = 0;  // StreamLength of the container
  std::uint64_t done = 0;   // the furthest block opened so far, at most `total`
};

// Moves `progress` on for block `name` being opened. Returns true when it moved: a block before
// the furthest one, or a name that is no block of the stream, changes nothing.
bool NoteBlockOpened(StreamProgress& progress, const char* name);

// The share done, 0 to 100; 0 while the total is unknown.
unsigned ProgressPercent(const StreamProgress& progress);

// Forwards to another block source and tells `report` how far the stream has come each time a
// block of it is opened (with the progress as it stands, moved or not). Where several readers
// open blocks, one call at a time, the furthest block counts.
class ProgressBlockSource : public BlockSource {
 public:
  using Report = std::function<void(const StreamProgress& progress)>;
  ProgressBlockSource(BlockSource& inner, std::uint64_t streamLength, Report report);
  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override { inner_.Release(view); }

 private:
  BlockSource& inner_;
  StreamProgress progress_;
  Report report_;
};

}  // namespace kovessa
