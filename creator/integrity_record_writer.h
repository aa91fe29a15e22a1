// Makes a container's integrity record while its stream is written: a sink that passes every
// byte on and tags the header and each stored file's stored bytes as they go by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/byte_stream.h"
#include "container/integrity_record.h"
#include "container/integrity_tags.h"
#include "seams/integrity_primitives.h"

namespace kovessa {

class IntegrityRecordWriter : public ByteSink {
 public:
  // `storedLengths`: the bytes each file takes in the stream (stored size and fill), in order.
  IntegrityRecordWriter(ByteSink& out, IntegrityPrimitives& primitives, std::size_t headerSize,
                        std::vector<std::uint64_t> storedLengths);

  // Draws the salt and derives the key from the 16 bytes of the padded key. False when the
  // library fails.
  bool Start(const std::uint8_t* paddedKey);
  int Write(const std::uint8_t* source, std::size_t count) override;
  // Once the whole stream went through: the record's bytes. False when the library failed or
  // the stream was not what the lengths announced. Either way the key is wiped then: later
  // bytes are passed on untagged.
  bool Finish(std::vector<std::uint8_t>& bytes);

 private:
  void Tag(const std::uint8_t* source, std::size_t count);
  void NextFile();

  ByteSink& out_;
  IntegrityPrimitives& primitives_;
  std::size_t headerSize_;
  std::vector<std::uint64_t> lengths_;
  IntegrityKey key_;
  IntegrityRecord record_;
  std::vector<std::uint8_t> header_;
  StoredBytesTagger tagger_;
  std::size_t file_ = 0;
  std::uint64_t inFile_ = 0;
  bool failed_ = false;
};

}  // namespace kovessa
