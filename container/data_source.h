// Where extraction takes the data stream behind the header from: deciphered, in order.
//
// The plain source reads the blocks and deciphers each piece as it is asked for it. Front ends
// may supply another one (for instance one that deciphers ahead on other threads); whatever it
// does, it must give the same bytes and fail at the same place as the plain source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "container/header_cursor.h"

namespace kovessa {

class DataSource {
 public:
  virtual ~DataSource() = default;
  // The next `count` bytes of the data stream (a multiple of 8), deciphered, into
  // `destination`. On failure the stream is at an end: the bytes up to the failing one may or
  // may not have been stored, and every later call fails the same way.
  virtual StreamStatus Read(std::uint8_t* destination, std::size_t count) = 0;
};

// Makes the source of one extraction once its header has been read. `start` is the cursor at
// the first data byte (in "BLOCK0", which is open), `length` the number of data bytes the
// header declares (every file's stored bytes, rounded up to whole cipher blocks). The source
// has the context's block stream to itself until it is destroyed.
class DataSourceMaker {
 public:
  virtual ~DataSourceMaker() = default;
  virtual std::unique_ptr<DataSource> Make(ContainerContext& context, BlockSource& instance,
                                           const HeaderCursor& start, std::uint64_t length) = 0;
};

// The plain source: reads and deciphers on the calling thread.
std::unique_ptr<DataSource> MakePlainDataSource(ContainerContext& context, BlockSource& instance,
                                                const HeaderCursor& start);

}  // namespace kovessa
