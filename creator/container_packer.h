// Writes a container stream from files on disk without holding any of them whole.
//
// Packing takes two passes. Prepare reads every file once to learn its stored size: for a
// compressed container it encodes each file, or each piece of 1 MiB of a larger file, into a
// scratch file (the LZSS streams back to back) and keeps each stream's length; otherwise the
// stored size is the file's size. The header is then known, and with it the size of the whole
// stream and of every block. WriteStream produces the stream front to back: the header, then
// each file's stored bytes (from the scratch files, a file's pieces joined into its one stream,
// or from the file itself), filled to a multiple of 8 and enciphered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cipher/blowfish.h"
#include "container/byte_stream.h"
#include "container/container_context.h"
#include "platform/pack_files.h"

namespace kovessa {

struct PackFile {
  std::string storedName;  // code page 932, at most 255 bytes
  std::string path;        // the input as the user named it, for messages
  std::shared_ptr<PackInput> input;  // where the bytes are read from
};

struct PackSettings {
  std::string banner = "Kovessa self-decrypting container";
  std::string description = "Made by kovessa pack.";
  std::string title = "Kovessa";  // code page 932, at most 31 bytes
  std::string key;                // the key text in code page 932: 1 to 16 bytes, no zero byte
  std::uint16_t keyLength = 16;   // 1 to 16
  bool compress = true;
  std::string nameKey;            // empty: the build's name key
};

// Reports bytes done of a total, for a progress bar. While files are compressed on several
// threads it is called from all of them.
using PackProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Runs job(0) .. job(count - 1), on as many threads as it likes, and returns when all are done.
using JobRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;

class ContainerPacker {
 public:
  ContainerPacker() = default;
  ContainerPacker(const ContainerPacker&) = delete;
  ContainerPacker& operator=(const ContainerPacker&) = delete;

  // Checks the settings and the names, and that the header fits in the first block, without
  // reading any file. False with `message` when something is refused.
  bool Check(const PackSettings& settings, const std::vector<PackFile>& files, std::string& message);

  // The first pass (after a successful Check). `scratch` is written for a compressed container
  // and read back by WriteStream: it must live until then. False with `message` when a file
  // cannot be read, the scratch file cannot be written, or a file is too large for the format;
  // `inputFailed` then tells whether an input (rather than the scratch file) was at fault.
  bool Prepare(PackScratch& scratch, std::string& message, bool& inputFailed, const PackProgress& progress = {});
  // The same with the files compressed by `runner`'s jobs, one job per scratch file: each job
  // takes the next file or piece not yet taken and writes its stream behind the last in its own
  // scratch file. The container is the same whatever the number of scratch files and the order
  // the jobs run in.
  bool Prepare(const std::vector<PackScratch*>& scratch, const JobRunner& runner, std::string& message,
               bool& inputFailed, const PackProgress& progress = {});

  std::size_t HeaderSize() const { return header_.size(); }
  std::uint64_t StreamSize() const;
  const std::vector<std::uint32_t>& StoredSizes() const { return storedSizes_; }
  // The size of every block of BLOCK_SPAN bytes the stream is cut into (the last holds the rest).
  std::vector<std::uint32_t> BlockSizes() const;

  // The second pass: the whole stream into `sink`. False with `message` when a file changed since
  // Prepare, cannot be read, or the sink refuses a write (`inputFailed` tells which).
  bool WriteStream(ByteSink& sink, std::string& message, bool& inputFailed, const PackProgress& progress = {});

  // A compressed stream, or one piece of a file's: where it lies in which scratch file, its bytes
  // and (of a piece) the bits that count.
  struct Piece {
    std::size_t scratch = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t bits = 0;
  };

 private:
  std::vector<std::uint8_t> BuildHeader() const;

  PackSettings settings_;  // without the key, which Check wipes from it
  BlowfishContext cipher_;  // keyed by Check; its destructor wipes the schedule
  std::uint8_t checkBlock_[CHECK_BLOCK_LENGTH] = {};
  std::vector<PackFile> files_;
  std::vector<std::uint32_t> storedSizes_;
  std::vector<std::uint8_t> header_;
  struct StreamPlace {
    std::vector<Piece> pieces;
    bool joined = false;
  };
  std::vector<PackScratch*> scratch_;
  std::vector<StreamPlace> places_;
  bool prepared_ = false;
};

}  // namespace kovessa
