// Property: checking any container reads nothing outside its blocks, gives every block back,
// gives one verdict per stored file, and once the stream has failed says of every later file
// that the data ends before it. And files checked by jobs of their own, run newest first, get
// the same verdicts as on the one stream read in order.
//
// Input: byte 0 holds options (bit 0: drop the last block); the rest is the container stream,
// cut into blocks. The cipher is keyed from the padded key "fuzz", as the key check leaves it,
// whether or not the check block agrees.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "container/container_header.h"
#include "container/key_check.h"
#include "container/verify_all.h"
#include "creator/container_writer.h"
#include "engine/ordered_file_jobs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  if (size < 1) return 0;
  std::vector<std::uint8_t> stream(data + 1, data + size);
  auto blocks = CutIntoBlocks(stream);
  if ((data[0] & 1) && blocks.size() > 1) blocks.pop_back();
  MemoryBlockSource source;
  source.SetBlocks(blocks);

  ContainerContext context;
  if (!OpenBlock(context, source, "BLOCK0", BLOCK_TYPE)) std::abort();
  char padded[KEY_BUFFER_SIZE] = "fuzz";
  PadKey(padded);
  if (CheckKey(reinterpret_cast<const std::uint8_t*>(padded), context) == KeyVerdict::Damaged) {
    BlowfishSetKey(context.cipher, reinterpret_cast<const std::uint8_t*>(padded), 16);
  }
  static ContainerHeader header;
  const bool headerRead = ReadContainerHeader(context, context.nameKey, header) == HeaderStatus::Ok;
  std::vector<CheckedFile> files;
  std::uint64_t lastDone = 0;
  const VerifyStatus status = VerifyAll(context, source, files, [&](std::uint64_t done, std::uint64_t total) {
    if (done < lastDone || done > total) std::abort();
    lastDone = done;
  });
  std::vector<CheckedFile> byJobs;
  engine::OrderedFileJobsMaker newestFirst(engine::JobOrder::NewestFirst, 3);
  if (VerifyAll(context, source, byJobs, {}, nullptr, &newestFirst) != status) std::abort();
  CloseBlock(context);

  if (byJobs.size() != files.size()) std::abort();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (byJobs[i].name != files[i].name || byJobs[i].size != files[i].size || byJobs[i].reason != files[i].reason) {
      std::abort();
    }
  }
  if (source.acquireCount != source.releaseCount) std::abort();
  if ((status == VerifyStatus::Ok) != headerRead) std::abort();
  if (status != VerifyStatus::Ok) return files.empty() ? 0 : (std::abort(), 0);
  if (files.size() != static_cast<std::size_t>(header.fileCount)) std::abort();
  bool missing = false;
  for (const CheckedFile& file : files) {
    if (missing && file.reason != FileReason::StreamEnded) std::abort();
    if (file.reason != FileReason::None && file.reason != FileReason::DamagedData &&
        file.reason != FileReason::StreamEnded) {
      std::abort();
    }
    missing = missing || file.reason == FileReason::StreamEnded;
  }
  return 0;
}
