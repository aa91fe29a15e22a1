#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "cipher/blowfish.h"
#include "container/wipe_bytes.h"
#include "engine/parallel_data_source.h"
#include "engine/thread_host.h"

namespace kovessa::engine {

namespace {

// The ring: SLOT_COUNT buffers of SLOT_SIZE bytes (6 MiB in all), each holding the next piece
// of the stream. A slot goes round: free -> read (by the reader) -> deciphered (by a worker)
// -> taken apart by the extraction -> free.
constexpr std::size_t SLOT_SIZE = 256 * 1024;  // a multiple of 8: pieces are whole cipher blocks
constexpr std::size_t SLOT_COUNT = 24;
// The first pieces are shorter (a quarter, then half of a slot), so that the first files reach
// the extraction, and are finished, while the reader is still at the first blocks: a slow source
// or a stop early on then costs no more than on the plain road.
constexpr std::size_t SHORT_PIECES = 2;

std::size_t PieceSize(std::uint64_t piece) {
  return piece < SHORT_PIECES ? SLOT_SIZE >> (SHORT_PIECES - piece) : SLOT_SIZE;
}

enum class SlotState { Free, Read, Deciphering, Ready };

struct Slot {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(SLOT_SIZE);
  std::size_t length = 0;                   // bytes of the stream this piece holds
  StreamStatus status = StreamStatus::Ok;   // not Ok: the stream failed after `length` bytes
  SlotState state = SlotState::Free;
};

class ParallelDataSource : public DataSource {
 public:
  ParallelDataSource(ContainerContext& context, BlockSource& instance, const HeaderCursor& start,
                     std::uint64_t length, int workers)
      : context_(context), instance_(instance), cursor_(start), remaining_(length), slots_(SLOT_COUNT) {
    // The threads start with the clean-up signals blocked (a new thread takes its creator's
    // mask), so that those signals come to the thread that makes and notes the temporary files.
    NewThreadsShielded shielded;
    reader_ = std::thread([this] { ReadAhead(); });
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Decipher(); });
  }

  ~ParallelDataSource() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
    for (std::thread& worker : workers_) worker.join();
    for (Slot& slot : slots_) WipeBytes(slot.bytes.data(), SLOT_SIZE);  // the ring held deciphered data
  }

  StreamStatus Read(std::uint8_t* destination, std::size_t count) override {
    while (count > 0) {
      Slot& slot = slots_[static_cast<std::size_t>(taken_ % SLOT_COUNT)];
      if (!holding_) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return slot.state == SlotState::Ready; });
        holding_ = true;
      }
      if (offset_ + count > slot.length && slot.status != StreamStatus::Ok) return slot.status;
      const std::size_t run = std::min(count, slot.length - offset_);
      std::copy_n(slot.bytes.data() + offset_, run, destination);
      offset_ += run;
      destination += run;
      count -= run;
      if (offset_ == slot.length) {
        // The piece that failed, and the empty one that marks the end, are the last: kept, so
        // every later read fails the same way.
        if (slot.status != StreamStatus::Ok) continue;
        if (slot.length == 0) return StreamStatus::Damaged;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          slot.state = SlotState::Free;
        }
        changed_.notify_all();
        holding_ = false;
        offset_ = 0;
        ++taken_;
      }
    }
    return StreamStatus::Ok;
  }

 private:
  // The reader: the stream front to back into free slots; stops after a failure or at the end
  // of the declared data (a last, empty piece marks the end).
  void ReadAhead() {
    for (std::uint64_t piece = 0;; ++piece) {
      Slot& slot = slots_[static_cast<std::size_t>(piece % SLOT_COUNT)];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || slot.state == SlotState::Free; });
        if (stopping_) return;
      }
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize(piece), remaining_));
      std::size_t copied = 0;
      slot.status = ReadStreamBytes(context_, instance_, cursor_, blockNumber_, slot.bytes.data(), wanted, &copied);
      slot.length = copied;
      remaining_ -= copied;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.state = SlotState::Read;
        ++readCount_;
      }
      changed_.notify_all();
      if (slot.status != StreamStatus::Ok || wanted == 0) return;
    }
  }

  // A worker: deciphers read slots, oldest first.
  void Decipher() {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || nextToDecipher_ < readCount_; });
        if (stopping_) return;
        slot = &slots_[static_cast<std::size_t>(nextToDecipher_++ % SLOT_COUNT)];
        slot->state = SlotState::Deciphering;
      }
      // Whole cipher blocks only: a piece cut short by a failure ends inside the failing block.
      const std::size_t whole = slot->length - slot->length % 8;
      DecryptBuffer(context_.cipher, slot->bytes.data(), slot->bytes.data(), static_cast<std::uint32_t>(whole));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->state = SlotState::Ready;
      }
      changed_.notify_all();
    }
  }

  ContainerContext& context_;
  BlockSource& instance_;
  HeaderCursor cursor_;            // the reader's
  std::uint32_t blockNumber_ = 0;  // the reader's
  std::uint64_t remaining_;        // the reader's: declared bytes not yet read
  std::vector<Slot> slots_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::uint64_t readCount_ = 0;       // pieces read so far
  std::uint64_t nextToDecipher_ = 0;  // the next piece a worker takes

  // The extraction's side: the piece it reads from and how far.
  std::uint64_t taken_ = 0;
  std::size_t offset_ = 0;
  bool holding_ = false;

  std::thread reader_;
  std::vector<std::thread> workers_;
};

class ParallelDataSourceMaker : public DataSourceMaker {
 public:
  explicit ParallelDataSourceMaker(int workers) : workers_(workers) {}
  std::unique_ptr<DataSource> Make(ContainerContext& context, BlockSource& instance, const HeaderCursor& start,
                                   std::uint64_t length) override {
    return std::make_unique<ParallelDataSource>(context, instance, start, length, workers_);
  }

 private:
  int workers_;
};

}  // namespace

int DefaultExtractThreads() { return static_cast<int>(std::min<unsigned>(UsableCores(), MAX_EXTRACT_THREADS)); }

std::unique_ptr<DataSourceMaker> MakeParallelDataSourceMaker(int threads) {
  threads = std::clamp(threads, 1, MAX_EXTRACT_THREADS);
  if (threads == 1) return nullptr;
  return std::make_unique<ParallelDataSourceMaker>(threads);
}

}  // namespace kovessa::engine
