/*
 * Reads the data stream from a chosen offset by working out which block holds each byte. Read
 * copies from one block after another and deciphers at the end, while Locate maps the current
 * position to a block and keeps that block held until another is needed. The first block is
 * borrowed through the layout and never released here; later ones are acquired and released by
 * this reader.
 */
#include "container/stream_range.h"

#include <algorithm>
#include <cstring>

#include "container/block_stream.h"

namespace kovessa {

namespace {

class StreamRangeSource : public DataSource {
 public:
  StreamRangeSource(const BlowfishContext& cipher, BlockSource& blocks, const StreamLayout& layout,
                    std::uint64_t offset, bool decipher)
      : cipher_(cipher), blocks_(blocks), layout_(layout), position_(offset), decipher_(decipher) {}

  ~StreamRangeSource() override { ReleaseHeld(); }

  StreamStatus Read(std::uint8_t* destination, std::size_t count) override {
    // A failure is final: later reads return the same status without asking for a block again.
    if (status_ != StreamStatus::Ok) return status_;
    std::uint8_t* const first = destination;
    const std::size_t total = count;
    while (count > 0) {
      const std::uint8_t* bytes = nullptr;
      std::size_t available = 0;
      status_ = Locate(bytes, available);
      if (status_ != StreamStatus::Ok) {
        ReleaseHeld();
        return status_;
      }
      const std::size_t run = std::min(count, available);
      std::memcpy(destination, bytes, run);
      position_ += run;
      destination += run;
      count -= run;
    }
    // Deciphers the whole request at once, because a cipher block may straddle two container
    // blocks. Requests must therefore be multiples of 8 bytes, and their length must fit in 32
    // bits.
    if (decipher_) DecryptBuffer(cipher_, first, first, static_cast<std::uint32_t>(total));
    return StreamStatus::Ok;
  }

 private:
  // The readable bytes of the block that holds the stream byte at `position_`, from it on.
  StreamStatus Locate(const std::uint8_t*& bytes, std::size_t& available) {
    // How many data bytes fit in the first block, or 0 when the data starts at its end. With
    // dataStart 200 and a span of S, position S - 200 is the first byte of BLOCK1.
    const std::uint64_t inFirst = layout_.dataStart < BLOCK_SPAN ? BLOCK_SPAN - layout_.dataStart : 0;
    const std::uint8_t* data = layout_.firstBlock;
    std::size_t readable = layout_.firstReadable;
    std::size_t at = 0;
    if (position_ < inFirst) {
      at = layout_.dataStart + static_cast<std::size_t>(position_);
    } else {
      const std::uint64_t beyond = position_ - inFirst;
      const std::uint64_t number = 1 + beyond / BLOCK_SPAN;
      at = static_cast<std::size_t>(beyond % BLOCK_SPAN);
      // Checked before the number is narrowed to 32 bits, where it would wrap round to a wrong
      // block.
      if (number > 0xFFFFFFFFu) return StreamStatus::MissingBlock;
      if (held_.handle == 0 || heldNumber_ != number) {
        ReleaseHeld();
        char name[16];
        FormatBlockName(static_cast<std::uint32_t>(number), name);
        const BlockView view = blocks_.Acquire(name, BLOCK_TYPE);
        if (view.handle == 0) return StreamStatus::MissingBlock;
        if (view.data == nullptr && view.size != 0) {
          // The view is not in `held_` yet, so ReleaseHeld would not give it back.
          blocks_.Release(view);
          return StreamStatus::MissingBlock;
        }
        held_ = view;
        heldNumber_ = static_cast<std::uint32_t>(number);
      }
      data = held_.data;
      // Bytes past the span are ignored, as the stream continues in the next block.
      readable = std::min(held_.size, BLOCK_SPAN);
    }
    // The block is there but too short to hold this byte. Passing this check means at least one
    // byte is available, so the loop in Read moves on.
    if (at >= readable) return StreamStatus::Damaged;
    bytes = data + at;
    available = readable - at;
    return StreamStatus::Ok;
  }

  void ReleaseHeld() {
    if (held_.handle != 0) blocks_.Release(held_);
    // Clearing the handle keeps the destructor from releasing the same block twice.
    held_ = BlockView{};
  }

  const BlowfishContext& cipher_;
  BlockSource& blocks_;
  StreamLayout layout_;
  std::uint64_t position_;  // bytes after the first data byte
  bool decipher_;
  StreamStatus status_ = StreamStatus::Ok;
  BlockView held_;
  std::uint32_t heldNumber_ = 0;
};

}  // namespace

StreamLayout LayoutOfStream(const ContainerContext& context, const HeaderCursor& data) {
  StreamLayout layout;
  layout.firstBlock = context.blockData;
  // Both values are distances from the start of the block, so `data` must point into this same
  // context's block.
  layout.firstReadable = static_cast<std::size_t>(data.end - context.blockData);
  layout.dataStart = static_cast<std::size_t>(data.position - context.blockData);
  return layout;
}

std::unique_ptr<DataSource> MakeStreamRangeSource(const BlowfishContext& cipher, BlockSource& blocks,
                                                  const StreamLayout& layout, std::uint64_t offset, bool decipher) {
  return std::make_unique<StreamRangeSource>(cipher, blocks, layout, offset, decipher);
}

}  // namespace kovessa
