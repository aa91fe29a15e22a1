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

// One piece of a file's stored bytes and, once done, its tag.
struct PieceWork {
  int file = 0;
  std::uint32_t piece = 0;
  std::uint64_t offset = 0;  // in the data stream
  std::uint64_t length = 0;
  IntegrityTag tag{};
  bool read = false;    // every byte was there
  bool tagged = false;  // the library gave the tag
};

void RunPiece(IntegrityPrimitives& primitives, const IntegrityKey& key, const BlowfishContext& cipher,
              BlockSource& blocks, const StreamLayout& layout, PieceWork& work) {
  std::unique_ptr<IntegrityMac> mac = StartPieceMac(primitives, key, work.file, work.piece);
  const std::unique_ptr<DataSource> source = MakeStreamRangeSource(cipher, blocks, layout, work.offset, false);
  std::vector<std::uint8_t> run(static_cast<std::size_t>(std::min<std::uint64_t>(READ_RUN, work.length)));
  std::uint64_t rest = work.length;
  work.read = true;
  while (rest > 0) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(rest, run.size()));
    if (source->Read(run.data(), length) != StreamStatus::Ok) {
      work.read = false;
      return;
    }
    if (mac != nullptr) mac->Update(run.data(), length);
    rest -= length;
  }
  work.tagged = mac != nullptr && mac->Finish(work.tag.data());
}

// Every piece of every file, in stored order.
std::vector<PieceWork> PiecesOf(const ContainerHeader& header) {
  std::vector<PieceWork> pieces;
  const std::vector<std::uint64_t> offsets = StoredOffsets(header);
  for (int i = 0; i < header.fileCount; ++i) {
    const std::uint64_t length = StoredLength(header.files[i]);
    for (std::uint32_t p = 0; p < IntegrityPieceCount(length); ++p) {
      const std::uint64_t start = std::uint64_t{p} * INTEGRITY_PIECE_SIZE;
      pieces.push_back({i, p, offsets[static_cast<std::size_t>(i)] + start,
                        std::min(INTEGRITY_PIECE_SIZE, length - start)});
    }
  }
  return pieces;
}

void RunPieces(const ContainerContext& context, BlockSource& instance, IntegrityPrimitives& primitives,
               const IntegrityKey& key, const StreamLayout& layout, FileJobsMaker* maker,
               std::vector<PieceWork>& pieces) {
  if (maker == nullptr) {
    for (PieceWork& work : pieces) RunPiece(primitives, key, context.cipher, instance, layout, work);
    return;
  }
  const std::unique_ptr<FileJobs> jobs = maker->Make(instance);
  int running = 0;
  for (PieceWork& work : pieces) {
    if (running >= jobs->Capacity()) {
      jobs->WaitOldest();
      --running;
    }
    PieceWork* piece = &work;
    jobs->Start([&primitives, &key, &context, &jobs, &layout, piece] {
      RunPiece(primitives, key, context.cipher, jobs->Blocks(), layout, *piece);
    });
    ++running;
  }
  while (running-- > 0) jobs->WaitOldest();
}

}  // namespace

RecordState FindIntegrityRecord(BlockSource& instance) {
  std::vector<std::uint8_t> bytes;
  if (!ReadRecordBytes(instance, bytes)) return RecordState::None;
  IntegrityRecord record;
  return StateOfParse(ParseIntegrityRecord(bytes.data(), bytes.size(), record));
}

IntegrityVerdict CheckIntegrity(const ContainerContext& context, BlockSource& instance, IntegrityPrimitives& primitives,
                                FileJobsMaker* jobs) {
  IntegrityVerdict verdict;
  std::vector<std::uint8_t> bytes;
  if (!ReadRecordBytes(instance, bytes)) return verdict;
  IntegrityRecord record;
  verdict.record = StateOfParse(ParseIntegrityRecord(bytes.data(), bytes.size(), record));
  if (verdict.record != RecordState::Present) return verdict;

  auto header = std::make_unique<ContainerHeader>();
  if (ReadContainerHeader(context, context.nameKey, *header) != HeaderStatus::Ok ||
      record.fileTags.size() != static_cast<std::size_t>(header->fileCount)) {
    verdict.record = RecordState::Damaged;
    return verdict;
  }
  IntegrityKey key;
  IntegrityTag tag;
  if (!DeriveIntegrityKey(primitives, record.salt.data(), context.checkBlock, key) ||
      !RecordTag(primitives, key, bytes, tag)) {
    verdict.record = RecordState::CannotCheck;
    return verdict;
  }
  if (!SameTag(tag, record.recordTag)) {
    verdict.record = RecordState::Damaged;
    return verdict;
  }
  const std::uint8_t* start = StartHeaderCursor(context).position;
  if (!HeaderTag(primitives, key, start, static_cast<std::size_t>(header->data.position - start), tag)) {
    verdict.record = RecordState::CannotCheck;
    return verdict;
  }
  verdict.headerAuthentic = SameTag(tag, record.headerTag);
  if (!verdict.headerAuthentic) {
    verdict.files.assign(static_cast<std::size_t>(header->fileCount), FileIntegrity::Unverified);
    return verdict;
  }

  std::vector<PieceWork> pieces = PiecesOf(*header);
  RunPieces(context, instance, primitives, key, LayoutOfStream(context, header->data), jobs, pieces);
  verdict.files.assign(static_cast<std::size_t>(header->fileCount), FileIntegrity::Authentic);
  std::size_t next = 0;
  for (int i = 0; i < header->fileCount; ++i) {
    std::vector<IntegrityTag> pieceTags;
    bool read = true;
    for (; next < pieces.size() && pieces[next].file == i; ++next) {
      if (!pieces[next].read) read = false;
      if (!pieces[next].tagged && pieces[next].read) verdict.record = RecordState::CannotCheck;
      pieceTags.push_back(pieces[next].tag);
    }
    FileIntegrity& result = verdict.files[static_cast<std::size_t>(i)];
    if (!read) {
      result = FileIntegrity::Unreadable;
    } else if (!FileTag(primitives, key, i, StoredLength(header->files[i]), pieceTags, tag)) {
      verdict.record = RecordState::CannotCheck;
    } else if (!SameTag(tag, record.fileTags[static_cast<std::size_t>(i)])) {
      result = FileIntegrity::Changed;
    }
  }
  if (verdict.record == RecordState::CannotCheck) verdict.files.clear();
  return verdict;
}

}  // namespace kovessa
