// The block-source seam: where the container's blocks come from.
//
// A block is a named resource of a type ("ZEFAFILE" / "BLOCK0", "BLOCK1", ...). On Windows it is
// a resource of the running module; elsewhere a piece of a file, a file in a folder, or memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa {

struct BlockView {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;      // the block's real size in bytes
  std::uint32_t handle = 0;  // 0 means "no such block"
};

class BlockSource {
 public:
  virtual ~BlockSource() = default;

  // Finds the block `name` of resource type `type`. On success the view's bytes stay valid and
  // unchanged until Release(view); on failure the view's handle is 0 and nothing is held.
  virtual BlockView Acquire(const char* name, const char* type) = 0;

  // Gives back a block that Acquire handed out. Called exactly once per successful Acquire.
  virtual void Release(const BlockView& view) = 0;
};

}  // namespace kovessa
