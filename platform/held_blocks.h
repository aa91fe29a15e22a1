// The blocks a block source has handed out and not yet taken back, each with its bytes, for the
// sources that read a block into memory on Acquire. Hold and Release may be called from several
// threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "seams/block_source.h"

namespace kovessa {

class HeldBlocks {
 public:
  // Keeps `bytes` until Release and gives a view of them under a handle of their own (never 0).
  BlockView Hold(std::vector<std::uint8_t> bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (nextHandle_ == 0) nextHandle_ = 1;
    BlockView view;
    view.handle = nextHandle_++;
    std::vector<std::uint8_t>& stored = held_[view.handle];
    stored = std::move(bytes);
    view.data = stored.data();
    view.size = stored.size();
    return view;
  }

  void Release(const BlockView& view) {
    std::vector<std::uint8_t> bytes;  // freed outside the lock
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = held_.find(view.handle);
    if (found == held_.end()) return;
    bytes.swap(found->second);
    held_.erase(found);
  }

 private:
  std::map<std::uint32_t, std::vector<std::uint8_t>> held_;
  std::uint32_t nextHandle_ = 1;
  std::mutex mutex_;
};

}  // namespace kovessa
