// A data source that tells its caller how many stored bytes each successful read took from
// the stream beneath it, for progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "container/data_source.h"

namespace kovessa {

class CountedSource : public DataSource {
 public:
  // `onRead` may be empty: then nothing is told.
  CountedSource(DataSource& inner, const std::function<void(std::uint64_t)>& onRead) : inner_(inner), onRead_(onRead) {}
  StreamStatus Read(std::uint8_t* destination, std::size_t count) override {
    const StreamStatus status = inner_.Read(destination, count);
    if (status == StreamStatus::Ok && onRead_) onRead_(count);
    return status;
  }

 private:
  DataSource& inner_;
  const std::function<void(std::uint64_t)>& onRead_;
};

}  // namespace kovessa
