#include "creator/integrity_record_writer.h"

#include <algorithm>

namespace kovessa {

IntegrityRecordWriter::IntegrityRecordWriter(ByteSink& out, IntegrityPrimitives& primitives, std::size_t headerSize,
                                             std::vector<std::uint64_t> storedLengths)
    : out_(out), primitives_(primitives), headerSize_(headerSize), lengths_(std::move(storedLengths)),
      tagger_(primitives, key_) {
  record_.fileTags.resize(lengths_.size());
}

bool IntegrityRecordWriter::Start(const std::uint8_t* paddedKey) {
  failed_ = !primitives_.Random(record_.salt.data(), record_.salt.size()) ||
            !DeriveIntegrityKey(primitives_, record_.salt.data(), paddedKey, key_);
  file_ = 0;
  NextFile();
  return !failed_;
}

void IntegrityRecordWriter::NextFile() {
  // Files of no stored bytes are done as soon as they begin.
  while (file_ < lengths_.size()) {
    tagger_.Begin(static_cast<int>(file_), lengths_[file_]);
    inFile_ = 0;
    if (lengths_[file_] != 0) return;
    if (!tagger_.Finish(record_.fileTags[file_])) failed_ = true;
    ++file_;
  }
}

void IntegrityRecordWriter::Tag(const std::uint8_t* source, std::size_t count) {
  if (header_.size() < headerSize_) {
    const std::size_t take = std::min(count, headerSize_ - header_.size());
    header_.insert(header_.end(), source, source + take);
    source += take;
    count -= take;
    if (header_.size() == headerSize_ && !HeaderTag(primitives_, key_, header_.data(), header_.size(), record_.headerTag)) {
      failed_ = true;
    }
  }
  while (count > 0 && !failed_) {
    if (file_ >= lengths_.size()) {
      failed_ = true;  // more bytes than the files take
      return;
    }
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, lengths_[file_] - inFile_));
    tagger_.Update(source, take);
    source += take;
    count -= take;
    inFile_ += take;
    if (inFile_ == lengths_[file_]) {
      if (!tagger_.Finish(record_.fileTags[file_])) failed_ = true;
      ++file_;
      NextFile();
    }
  }
}

int IntegrityRecordWriter::Write(const std::uint8_t* source, std::size_t count) {
  if (!failed_) Tag(source, count);
  return out_.Write(source, count);
}

bool IntegrityRecordWriter::Finish(std::vector<std::uint8_t>& bytes) {
  bool made = !failed_ && header_.size() == headerSize_ && file_ == lengths_.size();
  if (made) {
    bytes = SerializeIntegrityRecord(record_);
    made = RecordTag(primitives_, key_, bytes, record_.recordTag);
  }
  // The record's own tag was the key's last use. A piece's MAC still keyed (a stream cut short)
  // goes with it, and nothing is tagged from here on.
  tagger_.Begin(0, 0);
  key_.Wipe();
  failed_ = true;
  if (!made) return false;
  std::copy(record_.recordTag.begin(), record_.recordTag.end(), bytes.end() - INTEGRITY_TAG_SIZE);
  return true;
}

}  // namespace kovessa
