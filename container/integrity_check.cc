#include "container/integrity_check.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "container/container_header.h"
#include "container/integrity_tags.h"
#include "container/stream_range.h"
#include "container/stored_file_job.h"

namespace kovessa {

namespace {

constexpr std::size_t READ_RUN = 64 * 1024;  // a multiple of 8

// The record's bytes from `instance`, or false when there is none.
bool ReadRecordBytes(BlockSource& instance, std::vector<std::uint8_t>& bytes) {
  const BlockView view = instance.Acquire(INTEGRITY_RECORD_NAME, INTEGRITY_RECORD_TYPE);
  if (view.handle == 0) return false;
  bytes.assign(view.data, view.data + view.size);
  instance.Release(view);
  return true;
}

RecordState StateOfParse(RecordParse parse) {
  switch (parse) {
    case RecordParse::Ok: return RecordState::Present;
    case RecordParse::UnknownVersion: return RecordState::UnknownVersion;
    case RecordParse::Damaged: break;
  }
  return RecordState::Damaged;
}

// A context of the check's own with "BLOCK0" open, given back when it goes.
struct OwnFirstBlock {
  ContainerContext context;
  ~OwnFirstBlock() { CloseBlock(context); }
};

// One piece of a file's stored bytes, read into `bytes`, and once tagged its tag.
struct PieceWork {
  int file = 0;
  std::uint32_t piece = 0;
  std::uint64_t offset = 0;  // in the data stream
  std::vector<std::uint8_t> bytes;
  std::size_t length = 0;
  IntegrityTag tag{};
  bool read = false;    // every byte was there
  bool tagged = false;  // the library gave the tag
};

bool ReadPiece(DataSource& stream, PieceWork& work) {
  work.bytes.resize(std::max(work.bytes.size(), work.length));
  work.read = stream.Read(work.bytes.data(), work.length) == StreamStatus::Ok;
  return work.read;
}

// Reads and tags a piece in runs of READ_RUN bytes, so that a job holds little memory.
void ReadAndTagPiece(IntegrityPrimitives& primitives, const IntegrityKey& key, DataSource& stream, PieceWork& work) {
  std::unique_ptr<IntegrityMac> mac = StartPieceMac(primitives, key, work.file, work.piece);
  work.bytes.resize(std::min<std::size_t>(READ_RUN, work.length));
  work.read = true;
  for (std::size_t done = 0; done < work.length;) {
    const std::size_t run = std::min(work.bytes.size(), work.length - done);
    if (stream.Read(work.bytes.data(), run) != StreamStatus::Ok) {
      work.read = false;
      return;
    }
    if (mac != nullptr) mac->Update(work.bytes.data(), run);
    done += run;
  }
  work.tagged = mac != nullptr && mac->Finish(work.tag.data());
}

void TagPiece(IntegrityPrimitives& primitives, const IntegrityKey& key, PieceWork& work) {
  std::unique_ptr<IntegrityMac> mac = StartPieceMac(primitives, key, work.file, work.piece);
  if (mac == nullptr) return;
  mac->Update(work.bytes.data(), work.length);
  work.tagged = mac->Finish(work.tag.data());
}

// Every file's pieces' tags, in stored order, and which files could be read whole. Where the
// blocks may be read from several threads at once, each of `maker`'s jobs reads and tags its
// own piece, a run at a time; otherwise the stream is read front to back on this thread (one
// reader, no waiting for the blocks) and the jobs tag what it read, a few pieces in memory. Once the
// stream fails, the files from there on are unreadable, as for a reader from the start.
struct PieceTags {
  std::vector<std::vector<IntegrityTag>> tags;  // per file
  std::vector<bool> read;                       // per file: every byte was there
  bool failed = false;                          // the library failed
};

PieceTags TagPieces(const ContainerContext& context, BlockSource& instance, bool parallelReads,
                    IntegrityPrimitives& primitives, const IntegrityKey& key, const ContainerHeader& header,
                    FileJobsMaker* maker) {
  PieceTags result;
  const auto files = static_cast<std::size_t>(header.fileCount);
  result.tags.resize(files);
  result.read.assign(files, true);
  const std::unique_ptr<FileJobs> jobs = maker != nullptr ? maker->Make(instance) : nullptr;
  const bool jobsRead = jobs != nullptr && parallelReads;
  const StreamLayout layout = LayoutOfStream(context, header.data);
  const std::unique_ptr<DataSource> stream =
      jobsRead ? nullptr : MakeStreamRangeSource(context.cipher, jobs != nullptr ? jobs->Blocks() : instance, layout, 0, false);
  std::deque<std::unique_ptr<PieceWork>> running;
  std::vector<std::unique_ptr<PieceWork>> spare;
  std::size_t failedAt = files;  // the first file whose bytes could not all be read
  auto takeOldest = [&] {
    if (jobs != nullptr) jobs->WaitOldest();
    std::unique_ptr<PieceWork> done = std::move(running.front());
    running.pop_front();
    const auto file = static_cast<std::size_t>(done->file);
    if (!done->read) {
      failedAt = std::min(failedAt, file);
    } else if (file < failedAt) {
      if (!done->tagged) result.failed = true;
      result.tags[file][done->piece] = done->tag;
    }
    spare.push_back(std::move(done));
  };
  const std::vector<std::uint64_t> offsets = StoredOffsets(header);
  for (std::size_t i = 0; i < files && failedAt == files; ++i) {
    const std::uint64_t length = StoredLength(header.files[i]);
    const std::uint32_t count = IntegrityPieceCount(length);
    result.tags[i].resize(count);
    for (std::uint32_t p = 0; p < count && failedAt == files; ++p) {
      if (jobs != nullptr && static_cast<int>(running.size()) >= jobs->Capacity()) takeOldest();
      std::unique_ptr<PieceWork> work;
      if (spare.empty()) {
        work = std::make_unique<PieceWork>();
      } else {
        work = std::move(spare.back());
        spare.pop_back();
      }
      const std::uint64_t start = std::uint64_t{p} * INTEGRITY_PIECE_SIZE;
      work->file = static_cast<int>(i);
      work->piece = p;
      work->offset = offsets[i] + start;
      work->length = static_cast<std::size_t>(std::min(INTEGRITY_PIECE_SIZE, length - start));
      work->read = false;
      work->tagged = false;
      if (!jobsRead && !ReadPiece(*stream, *work)) {
        failedAt = i;
        spare.push_back(std::move(work));
        break;
      }
      PieceWork* piece = work.get();
      running.push_back(std::move(work));
      if (jobsRead) {
        jobs->Start([&primitives, &key, &context, &instance, &layout, piece] {
          const std::unique_ptr<DataSource> own = MakeStreamRangeSource(context.cipher, instance, layout, piece->offset, false);
          ReadAndTagPiece(primitives, key, *own, *piece);
        });
      } else if (jobs != nullptr) {
        jobs->Start([&primitives, &key, piece] { TagPiece(primitives, key, *piece); });
      } else {
        TagPiece(primitives, key, *piece);
        takeOldest();
      }
    }
  }
  while (!running.empty()) takeOldest();
  for (std::size_t i = failedAt; i < files; ++i) result.read[i] = false;
  return result;
}

}  // namespace

RecordState FindIntegrityRecord(BlockSource& instance) {
  std::vector<std::uint8_t> bytes;
  if (!ReadRecordBytes(instance, bytes)) return RecordState::None;
  IntegrityRecord record;
  return StateOfParse(ParseIntegrityRecord(bytes.data(), bytes.size(), record));
}

IntegrityVerdict CheckIntegrity(const ContainerContext& context, BlockSource& instance, IntegrityPrimitives& primitives,
                                FileJobsMaker* jobs, bool parallelReads) {
  return CheckIntegrity(context.checkBlock, context.nameKey, instance, primitives, jobs, parallelReads);
}

IntegrityVerdict CheckIntegrity(const std::uint8_t* paddedKey, const char* nameKey, BlockSource& instance,
                                IntegrityPrimitives& primitives, FileJobsMaker* jobs, bool parallelReads) {
  IntegrityVerdict verdict;
  std::vector<std::uint8_t> bytes;
  if (!ReadRecordBytes(instance, bytes)) return verdict;
  IntegrityRecord record;
  verdict.record = StateOfParse(ParseIntegrityRecord(bytes.data(), bytes.size(), record));
  if (verdict.record != RecordState::Present) return verdict;

  IntegrityKey key;
  IntegrityTag tag;
  if (!DeriveIntegrityKey(primitives, record.salt.data(), paddedKey, key) || !RecordTag(primitives, key, bytes, tag)) {
    verdict.record = RecordState::CannotCheck;
    return verdict;
  }
  if (!SameTag(tag, record.recordTag)) {
    verdict.record = RecordState::Damaged;
    return verdict;
  }

  // A "BLOCK0" of its own, so that the check may run beside a reader of the same blocks. A
  // header that cannot be read, or that names another number of files, is not the one the
  // record was made over.
  auto own = std::make_unique<OwnFirstBlock>();
  own->context.nameKey = nameKey;
  auto header = std::make_unique<ContainerHeader>();
  if (!OpenBlock(own->context, instance, "BLOCK0", BLOCK_TYPE) ||
      ReadContainerHeader(own->context, own->context.nameKey, *header) != HeaderStatus::Ok) {
    return verdict;
  }
  const std::uint8_t* start = StartHeaderCursor(own->context).position;
  if (!HeaderTag(primitives, key, start, static_cast<std::size_t>(header->data.position - start), tag)) {
    verdict.record = RecordState::CannotCheck;
    return verdict;
  }
  verdict.headerAuthentic =
      SameTag(tag, record.headerTag) && record.fileTags.size() == static_cast<std::size_t>(header->fileCount);
  verdict.files.assign(static_cast<std::size_t>(header->fileCount), FileIntegrity::Unverified);
  if (!verdict.headerAuthentic) return verdict;

  const PieceTags pieces = TagPieces(own->context, instance, parallelReads, primitives, key, *header, jobs);
  for (int i = 0; i < header->fileCount && !pieces.failed; ++i) {
    const auto index = static_cast<std::size_t>(i);
    FileIntegrity& result = verdict.files[index];
    if (!pieces.read[index]) {
      result = FileIntegrity::Unreadable;
    } else if (!FileTag(primitives, key, i, StoredLength(header->files[i]), pieces.tags[index], tag)) {
      verdict.record = RecordState::CannotCheck;
      break;
    } else {
      result = SameTag(tag, record.fileTags[index]) ? FileIntegrity::Authentic : FileIntegrity::Changed;
    }
  }
  if (pieces.failed) verdict.record = RecordState::CannotCheck;
  if (verdict.record == RecordState::CannotCheck) verdict.files.clear();
  return verdict;
}

}  // namespace kovessa
