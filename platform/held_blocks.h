// The blocks a block source has handed out and not yet taken back, each with its bytes, for the
// sources that read a block into memory on Acquire.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "seams/block_source.h"

namespace kovessa {

class HeldBlocks {
 public:
  // Keeps `bytes` until Release and gives a view of them under a handle of their own (never 0).
  BlockView Hold(std::vector<std::uint8_t> bytes) {
    if (nextHandle_ == 0) nextHandle_ = 1;
    BlockView view;
    view.handle = nextHandle_++;
    std::vector<std::uint8_t>& stored = held_[view.handle];
    stored = std::move(bytes);
    view.data = stored.data();
    view.size = stored.size();
    return view;
  }

  void Release(const BlockView& view) { held_.erase(view.handle); }

 private:
  std::map<std::uint32_t, std::vector<std::uint8_t>> held_;
  std::uint32_t nextHandle_ = 1;
};

}  // namespace kovessa
