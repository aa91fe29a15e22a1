// One stored file's work, done on any thread: its stored bytes read from their own place in the
// data stream and, as asked, deciphered, decoded and written to a file. The same reading and
// the same checks, in the same order, as when the file is met reading the stream from its start.
//
// A job holds fixed buffers while it runs (one run of stored bytes, the LZSS window, one run of
// output), whatever the file's size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cipher/blowfish.h"
#include "container/block_stream.h"
#include "container/container_header.h"
#include "container/stream_range.h"
#include "seams/block_source.h"
#include "seams/file_system.h"

namespace kovessa {

enum class FileWork {
  ReadThrough,  // the stored bytes are only read, not deciphered: the stream is checked
  Check,        // read, deciphered and, when compressed, decoded; nothing is kept
  Write,        // read, deciphered, decoded when compressed, and written to `output`, closed then
};

struct StoredFileJob {
  FileWork work = FileWork::ReadThrough;
  bool compressed = false;
  std::uint64_t offset = 0;  // of the file's stored bytes in the data stream
  std::uint32_t size = 0;
  std::uint32_t fill = 0;
  File* output = nullptr;       // for Write
  FileSystem* files = nullptr;  // for Write: where `output` came from, for the error of a failed write
  // When set, called with the number of stored bytes each time a run of them has been read.
  std::function<void(std::uint64_t)> onRead;

  // What came of it.
  StreamStatus stream = StreamStatus::Ok;  // not Ok: the stream failed within the stored bytes
  bool complete = true;                    // compressed: the decoder met the end item
  bool written = true;                     // Write: every byte written and the file closed
  FileError writeError = FileError::None;  // of the failed write or close
};

// Whether reading each file by a job of its own spreads the work: not when one file holds half
// of the data or more, which deciphering ahead of a single reader serves better.
bool DataSpreadsOverFiles(const ContainerHeader& header);

// Per file, where its stored bytes begin in the data stream.
std::vector<std::uint64_t> StoredOffsets(const ContainerHeader& header);

// The job of `work` for stored file `index` of `header`, whose stored bytes begin at `offset`.
StoredFileJob StoredFileJobFor(const ContainerHeader& header, int index, std::uint64_t offset, FileWork work);

void RunStoredFileJob(const BlowfishContext& cipher, BlockSource& blocks, const StreamLayout& layout,
                      StoredFileJob& job);

}  // namespace kovessa
