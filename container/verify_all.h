// Checking a container without writing anything: every stored file's data is read, deciphered
// and, in a compressed container, decoded, and the result is thrown away.
//
// Called once the key was accepted (the cipher is keyed) with "BLOCK0" open, like the
// extraction. Memory stays fixed whatever the files' sizes: one run of a file's stored bytes
// (at most 64 KiB), the LZSS window (and, on other threads, the fixed buffers of each running
// job); every buffer that held deciphered data is wiped before it is freed.
// Nothing in the format authenticates the data: a file is found damaged only when its data
// cannot be read to its end or its compressed stream ends before its end item.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "container/byte_stream.h"
#include "container/data_source.h"
#include "container/extract_all.h"
#include "container/file_jobs.h"
#include "seams/block_source.h"

namespace kovessa {

// One file's verdict, in the extraction's words: None for a good file, DamagedData when the
// compressed stream ends before its end item, StreamEnded when the container's data ends (or a
// block is missing) before the file's data is whole.
struct CheckedFile {
  std::string name;  // the stored name (code page 932), as unscrambled
  std::uint32_t size = 0;
  FileReason reason = FileReason::None;
  bool Good() const { return reason == FileReason::None; }
};

enum class VerifyStatus {
  Ok = 0,         // every file was checked (each has its own result)
  NoBlock,        // no block was open
  DamagedHeader,  // the header cannot be walked or breaks its limits
};

// Called after every chunk with the data bytes passed so far and in all.
using VerifyProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Checks every file of the open container into `files` (one entry per stored file, in order).
// Once the stream fails, the files from there on are StreamEnded.
// `maker` supplies the deciphered data stream (see data_source.h); when null it is read and
// deciphered piece by piece on this thread. `jobs`, when given, checks the files on other
// threads, several at once, where the data spreads over several files (none holds half of it);
// `progress` is then called from those threads (one call at a time is not promised).
VerifyStatus VerifyAll(ContainerContext& context, BlockSource& instance, std::vector<CheckedFile>& files,
                       const VerifyProgress& progress = {}, DataSourceMaker* maker = nullptr,
                       FileJobsMaker* jobs = nullptr);

// Reads the files flagged in `chosen` (one flag per stored file, in stored order) on one stream,
// checked as VerifyAll checks them, and gives each one's data, decoded, to `output`, one file
// after the other. `files` gets one entry per chosen file. Data after the last chosen file is
// not read. Once `output` refuses a write nothing more is given to it: that file and every
// later chosen one get WriteFailed. A damaged file's data up to its damage has been given.
VerifyStatus WriteChosenFiles(ContainerContext& context, BlockSource& instance, const std::vector<bool>& chosen,
                              ByteSink& output, std::vector<CheckedFile>& files, const VerifyProgress& progress = {},
                              DataSourceMaker* maker = nullptr);

}  // namespace kovessa
