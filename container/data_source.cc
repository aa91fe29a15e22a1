/*
 * Gives the data stream on the calling thread, copying stored bytes into the caller's buffer and
 * deciphering them there. The context's cipher must be keyed before the first read.
 */
#include "container/data_source.h"

#include "cipher/blowfish.h"

namespace kovessa {

namespace {

class PlainDataSource : public DataSource {
 public:
  PlainDataSource(ContainerContext& context, BlockSource& instance, const HeaderCursor& start)
      : context_(context), instance_(instance), cursor_(start) {}

  StreamStatus Read(std::uint8_t* destination, std::size_t count) override {
    // The first failure is kept and returned again, so no later call moves the stream on.
    if (status_ != StreamStatus::Ok) return status_;
    status_ = ReadStreamBytes(context_, instance_, cursor_, blockNumber_, destination, count);
    if (status_ != StreamStatus::Ok) return status_;
    DecryptBuffer(context_.cipher, destination, destination, static_cast<std::uint32_t>(count));
    return StreamStatus::Ok;
  }

 private:
  ContainerContext& context_;
  BlockSource& instance_;
  HeaderCursor cursor_;
  // Starts at 0 because the start cursor stands in "BLOCK0"; ReadStreamBytes advances it at each
  // switch.
  std::uint32_t blockNumber_ = 0;
  StreamStatus status_ = StreamStatus::Ok;
};

}  // namespace

std::unique_ptr<DataSource> MakePlainDataSource(ContainerContext& context, BlockSource& instance,
                                                const HeaderCursor& start) {
  return std::make_unique<PlainDataSource>(context, instance, start);
}

}  // namespace kovessa
