// Small decorators over the seams, for the tool's needs.
#pragma once

#include <cstdint>

#include "cli/terminal.h"
#include "seams/block_source.h"

namespace kovessa::cli {

// Forwards to another block source and moves a progress line as blocks are opened: opening
// "BLOCKn" means the stream's bytes before n * BLOCK_SPAN are done, of `streamBytes` in all.
// Where several readers open blocks, one call at a time, the line shows the furthest block.
class ProgressBlockSource : public BlockSource {
 public:
  ProgressBlockSource(BlockSource& inner, std::uint64_t streamBytes, ProgressBar& bar)
      : inner_(inner), streamBytes_(streamBytes), bar_(bar) {}
  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override { inner_.Release(view); }

 private:
  BlockSource& inner_;
  std::uint64_t streamBytes_;
  ProgressBar& bar_;
  std::uint64_t furthest_ = 0;
};

}  // namespace kovessa::cli
