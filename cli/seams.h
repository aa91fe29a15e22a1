// Small decorators over the seams, for the tool's needs.
#pragma once

#include <cstdint>

#include "cli/terminal.h"
#include "platform/block_source.h"

namespace kovessa::cli {

// Forwards to another block source and moves a progress bar as blocks are opened.
class ProgressBlockSource : public BlockSource {
 public:
  ProgressBlockSource(BlockSource& inner, std::uint32_t blockCount, ProgressBar& bar)
      : inner_(inner), blockCount_(blockCount), bar_(bar) {}
  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override { inner_.Release(view); }

 private:
  BlockSource& inner_;
  std::uint32_t blockCount_;
  ProgressBar& bar_;
};

}  // namespace kovessa::cli
