/*
 * Plans and runs the work on single stored files, so that each can be handled apart from the
 * others. The planning functions add up stored lengths from the header to judge whether separate
 * jobs pay off and where each file begins; a job is then filled from that and run. Running it
 * stacks a range reader, a byte counter and a file source, and leaves the outcome in the job
 * itself.
 */
#include "container/stored_file_job.h"

#include <memory>

#include "container/counted_source.h"
#include "container/file_streams.h"
#include "container/stored_file_source.h"

namespace kovessa {

bool DataSpreadsOverFiles(const ContainerHeader& header) {
  std::uint64_t total = 0;
  std::uint64_t largest = 0;
  for (int i = 0; i < header.fileCount; ++i) {
    const std::uint64_t stored = StoredLength(header.files[i]);
    total += stored;
    if (stored > largest) largest = stored;
  }
  // Stored lengths 40, 30 and 30 give 80 < 100, true; 50 and 50 give 100 < 100, false, as does a
  // container without files.
  return largest * 2 < total;
}

std::vector<std::uint64_t> StoredOffsets(const ContainerHeader& header) {
  std::vector<std::uint64_t> offsets;
  std::uint64_t offset = 0;
  for (int i = 0; i < header.fileCount; ++i) {
    // Pushed before adding, so lengths 16, 24 and 8 give offsets 0, 16 and 40.
    offsets.push_back(offset);
    offset += StoredLength(header.files[i]);
  }
  return offsets;
}

StoredFileJob StoredFileJobFor(const ContainerHeader& header, int index, std::uint64_t offset, FileWork work) {
  StoredFileJob job;
  job.work = work;
  job.compressed = header.compressed;
  job.offset = offset;
  job.size = header.files[index].size;
  job.fill = header.files[index].fill;
  return job;
}

void RunStoredFileJob(const BlowfishContext& cipher, BlockSource& blocks, const StreamLayout& layout,
                      StoredFileJob& job) {
  const std::unique_ptr<DataSource> range =
      MakeStreamRangeSource(cipher, blocks, layout, job.offset, job.work != FileWork::ReadThrough);
  CountedSource counted(*range, job.onRead);
  StoredFileSource input(counted, job.size, job.fill);
  if (job.work == FileWork::Write) {
    LzssWindow window;
    FileWriter writer(*job.output);
    // A plain file has no end item to miss, so it counts as complete even when the writer refused
    // bytes; that shows in `written`.
    job.complete = PassStoredFile(input, job.compressed, &writer, window) == 1 || !job.compressed;
    job.written = writer.Close();
    if (!job.written) job.writeError = job.files->LastError();
  } else if (job.work == FileWork::Check) {
    LzssWindow window;
    job.complete = PassStoredFile(input, job.compressed, nullptr, window) == 1;
  }
  // The whole stored file is read even where the decoder stopped early.
  job.stream = input.Finish();
}

}  // namespace kovessa
