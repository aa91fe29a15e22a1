#include "container/stored_file_job.h"

#include <memory>

#include "container/counted_source.h"
#include "container/file_streams.h"
#include "container/lzss_decoder.h"
#include "container/stored_file_source.h"
#include "container/wipe_bytes.h"

namespace kovessa {

namespace {

// Takes the decoded bytes and keeps none of them.
class DiscardingSink : public ByteSink {
 public:
  int Write(const std::uint8_t*, std::size_t) override { return 1; }
};

// Copies a stored (uncompressed) file's bytes; 0 when the output refuses them.
int Copy(ByteSource& input, ByteSink& output, std::uint8_t* buffer, std::size_t size) {
  for (;;) {
    const std::size_t got = input.Read(buffer, size);
    if (got == 0) return 1;
    if (!output.Write(buffer, got)) return 0;
  }
}

// Both hold deciphered data while the job runs.
struct JobBuffers {
  std::uint8_t window[LZSS_WINDOW_SIZE];
  std::uint8_t run[FILE_STREAM_BUFFER_SIZE];
  ~JobBuffers() {
    WipeBytes(window, sizeof window);
    WipeBytes(run, sizeof run);
  }
};

}  // namespace

bool DataSpreadsOverFiles(const ContainerHeader& header) {
  std::uint64_t total = 0;
  std::uint64_t largest = 0;
  for (int i = 0; i < header.fileCount; ++i) {
    const std::uint64_t stored = StoredLength(header.files[i]);
    total += stored;
    if (stored > largest) largest = stored;
  }
  return largest * 2 < total;
}

std::vector<std::uint64_t> StoredOffsets(const ContainerHeader& header) {
  std::vector<std::uint64_t> offsets;
  std::uint64_t offset = 0;
  for (int i = 0; i < header.fileCount; ++i) {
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
  if (job.work != FileWork::ReadThrough) {
    const auto buffers = std::make_unique<JobBuffers>();
    if (job.work == FileWork::Write) {
      FileWriter writer(*job.output);
      const int done = job.compressed ? LzssDecode(input, writer, buffers->window)
                                      : Copy(input, writer, buffers->run, sizeof buffers->run);
      job.complete = !job.compressed || done;
      job.written = writer.Close();
      if (!job.written) job.writeError = job.files->LastError();
    } else if (job.compressed) {
      DiscardingSink nothing;
      job.complete = LzssDecode(input, nothing, buffers->window) == 1;
    }
  }
  // The whole stored file is read even where the decoder stopped early.
  job.stream = input.Finish();
}

}  // namespace kovessa
