#include "creator/container_packer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "cipher/blowfish.h"
#include "container/key_check.h"
#include "container/container_context.h"
#include "container/lzss_decoder.h"
#include "container/name_key.h"
#include "container/wipe_bytes.h"
#include "creator/ecb_encrypt.h"
#include "creator/lzss_encoder.h"
#include "creator/name_scramble.h"

namespace kovessa {

namespace {

constexpr std::size_t kChunk = 64 * 1024;  // a multiple of 8
constexpr std::uint64_t kMaxStoredSize = 0xFFFFFFF8u;  // rounds up to 8 without overflow
// A file longer than this is compressed in pieces of this size, which the jobs take like files,
// so that one large file is compressed on several threads. The pieces follow from the sizes
// alone: the container is the same whatever the number of threads.
constexpr std::uint64_t kPieceSize = 1u << 20;
constexpr std::size_t kHistory = LZSS_WINDOW_SIZE;  // the bytes before a piece its copies reach

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Keys the cipher from the key text as the reader will (padded to 16 bytes, then packed) and
// enciphers the padded key into the check block that ends the header.
void KeyCipher(const std::string& key, std::uint16_t keyLength, BlowfishContext& cipher,
               std::uint8_t checkBlock[CHECK_BLOCK_LENGTH]) {
  char text[KEY_BUFFER_SIZE] = {};
  std::memcpy(text, key.data(), key.size());
  PadKey(text);
  std::uint8_t padded[KEY_BUFFER_SIZE];
  std::memcpy(padded, text, KEY_BUFFER_SIZE);
  std::uint8_t cipherKey[KEY_BUFFER_SIZE];
  PackKey(cipherKey, padded, keyLength);
  BlowfishSetKey(cipher, cipherKey, keyLength);
  EncryptBuffer(cipher, padded, checkBlock, CHECK_BLOCK_LENGTH);
  WipeBytes(text, sizeof text);
  WipeBytes(padded, sizeof padded);
  WipeBytes(cipherKey, sizeof cipherKey);
}

// Collects an LZSS stream into the scratch file from `start` on, in writes of kChunk bytes, and
// counts its bytes. Flush writes what is still held; a failed write fails every later one.
class CountingFileSink : public ByteSink {
 public:
  CountingFileSink(PackScratch& scratch, std::uint64_t start) : scratch_(scratch), start_(start) {
    held_.reserve(kChunk);
  }
  int Write(const std::uint8_t* source, std::size_t count) override {
    while (count > 0 && ok_) {
      const std::size_t n = std::min(count, kChunk - held_.size());
      held_.insert(held_.end(), source, source + n);
      source += n;
      count -= n;
      written += n;
      if (held_.size() == kChunk) Flush();
    }
    return ok_ ? 1 : 0;
  }
  bool Flush() {
    if (ok_ && !held_.empty()) ok_ = scratch_.WriteAt(start_ + flushed_, held_.data(), held_.size());
    flushed_ += held_.size();
    held_.clear();
    return ok_;
  }
  std::uint64_t written = 0;

 private:
  PackScratch& scratch_;
  std::uint64_t start_;
  std::uint64_t flushed_ = 0;
  std::vector<std::uint8_t> held_;
  bool ok_ = true;
};

// Reads an input front to back from a given offset.
struct InputCursor {
  PackInput& input;
  std::uint64_t at = 0;
  bool failed = false;
  // Up to `count` bytes, fewer only at the end of the file or on a read error (`failed`).
  std::size_t Read(std::uint8_t* out, std::size_t count) {
    std::size_t got = 0;
    failed = !ReadFullyAt(input, at, out, count, got);
    at += got;
    return got;
  }
};

}  // namespace

bool ContainerPacker::Check(const PackSettings& settings, const std::vector<PackFile>& files, std::string& message) {
  prepared_ = false;
  if (settings.key.empty() || settings.key.size() > PADDED_KEY_LENGTH) {
    message = "the key must have 1 to 16 bytes (in code page 932)";
    return false;
  }
  if (settings.key.find('\0') != std::string::npos) {
    message = "the key must not hold a zero byte";
    return false;
  }
  if (settings.keyLength < 1 || settings.keyLength > MAX_KEY_LENGTH) {
    message = "the key length must lie in 1 to 16";
    return false;
  }
  if (settings.title.size() > MAX_TITLE_LENGTH) {
    message = "the title must have at most 31 bytes (in code page 932)";
    return false;
  }
  if (settings.banner.size() > 255 || settings.description.size() > 255) {
    message = "the banner and the description must have at most 255 bytes";
    return false;
  }
  if (!settings.nameKey.empty() && !IsValidNameKey(settings.nameKey.c_str())) {
    message = "a name key is exactly 16 printable ASCII bytes";
    return false;
  }
  if (files.empty()) {
    message = "no files to pack";
    return false;
  }
  if (files.size() > static_cast<std::size_t>(MAX_FILE_COUNT)) {
    message = "a container holds at most " + std::to_string(MAX_FILE_COUNT) + " files, not " +
              std::to_string(files.size());
    return false;
  }
  std::uint64_t headerSize = 1 + settings.banner.size() + 2 + 1 + settings.description.size() + 1 +
                             settings.title.size() + 2 + 2 + 2 + CHECK_BLOCK_LENGTH;
  for (const PackFile& file : files) {
    if (file.storedName.empty() || file.storedName.size() > static_cast<std::size_t>(MAX_STORED_NAME_LENGTH)) {
      message = "a stored name has 1 to 255 bytes";
      return false;
    }
    if (!file.input) {
      message = file.path + ": not opened";
      return false;
    }
    headerSize += 2 + file.storedName.size() + 4;
  }
  if (headerSize > BLOCK_SPAN) {
    message = "the names are too long together: the header would take " + std::to_string(headerSize) +
              " bytes, but it must fit in the first block of " + std::to_string(BLOCK_SPAN);
    return false;
  }
  // The key is needed only here: the cipher keyed and the check block made, the packer's copy
  // of the settings holds none of it.
  KeyCipher(settings.key, settings.keyLength, cipher_, checkBlock_);
  settings_ = settings;
  WipeText(settings_.key);
  files_ = files;
  return true;
}

bool ContainerPacker::Prepare(PackScratch& scratch, std::string& message, bool& inputFailed,
                              const PackProgress& progress) {
  const JobRunner inTurn = [](std::size_t count, const std::function<void(std::size_t)>& job) {
    for (std::size_t i = 0; i < count; ++i) job(i);
  };
  return Prepare(std::vector<PackScratch*>{&scratch}, inTurn, message, inputFailed, progress);
}

namespace {

// A file, or a piece of one, to compress: bytes `from` to `to` of file `file` (a whole file and
// a last piece read on to the file's end).
struct Unit {
  std::size_t file = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool whole = true;
  bool last = true;
};

// What compressing one unit came to. A piece also keeps a digest of the window before it as it
// read it, and of its own last window, so that a file changed between the reads of two pieces
// is told apart.
struct Encoded {
  // Interrupted: another file failed meanwhile, which is what is reported.
  enum class Outcome { Pending, Done, Interrupted, Unreadable, ScratchFailed, TooLarge, Changed };
  Outcome outcome = Outcome::Pending;
  std::size_t scratch = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t bits = 0;
  std::uint64_t historyDigest = 0;
  std::uint64_t tailDigest = 0;
};

std::uint64_t Digest(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
  return h;
}

std::vector<Unit> UnitsOf(const std::vector<std::uint64_t>& sizes) {
  std::vector<Unit> units;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i] <= kPieceSize) {
      units.push_back({i, 0, sizes[i], true, true});
      continue;
    }
    for (std::uint64_t from = 0; from < sizes[i]; from += kPieceSize) {
      const std::uint64_t to = std::min(sizes[i], from + kPieceSize);
      units.push_back({i, from, to, false, to == sizes[i]});
    }
  }
  return units;
}

}  // namespace

bool ContainerPacker::Prepare(const std::vector<PackScratch*>& scratchFiles, const JobRunner& runner,
                              std::string& message, bool& inputFailed, const PackProgress& progress) {
  inputFailed = false;
  storedSizes_.clear();
  places_.clear();
  std::uint64_t total = 0;
  std::vector<std::uint64_t> sizes;
  for (const PackFile& file : files_) {
    std::uint64_t size = 0;
    if (!file.input->Size(size)) {
      message = file.path + ": cannot be read";
      inputFailed = true;
      return false;
    }
    if (!settings_.compress && size > kMaxStoredSize) {
      message = file.path + ": too large; a stored file has less than 4 GiB";
      inputFailed = true;
      return false;
    }
    sizes.push_back(size);
    total += size;
  }

  if (!settings_.compress) {
    for (std::uint64_t size : sizes) storedSizes_.push_back(static_cast<std::uint32_t>(size));
  } else {
    if (scratchFiles.empty()) {
      message = "no scratch file for the compressed streams";
      return false;
    }
    scratch_ = scratchFiles;
    const std::vector<Unit> units = UnitsOf(sizes);
    std::vector<Encoded> encoded(units.size());
    std::atomic<std::size_t> nextUnit{0};
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> stop{false};
    // Each job touches only the entries of the units it took.
    const auto job = [&](std::size_t scratchIndex) {
      PackScratch& scratch = *scratchFiles[scratchIndex];
      std::vector<std::uint8_t> chunk(kChunk);
      std::vector<std::uint8_t> window;  // a piece's window before it, then its last window
      std::uint64_t offset = 0;
      bool failed = false;
      for (std::size_t u = nextUnit++; u < units.size() && !stop && !failed; u = nextUnit++) {
        const Unit& unit = units[u];
        Encoded& result = encoded[u];
        result.scratch = scratchIndex;
        result.offset = offset;
        failed = true;
        result.outcome = Encoded::Outcome::ScratchFailed;
        InputCursor in{*files_[unit.file].input};
        const std::size_t history = static_cast<std::size_t>(std::min<std::uint64_t>(unit.from, kHistory));
        window.resize(history);
        if (history != 0) {
          in.at = unit.from - history;
          if (in.Read(window.data(), history) != history) {
            result.outcome = in.failed ? Encoded::Outcome::Unreadable : Encoded::Outcome::Changed;
            break;
          }
          result.historyDigest = Digest(window.data(), history);
        }
        in.at = unit.from;
        CountingFileSink sink(scratch, offset);
        LzssEncoder encoder = unit.whole ? LzssEncoder(sink) : LzssEncoder(sink, unit.from, window.data(), history);
        window.clear();
        bool written = true;
        bool atEnd = false;
        std::uint64_t rest = unit.to - unit.from;  // to read, unless the unit reads to the end
        while (!atEnd && written && !stop && (unit.last || rest > 0)) {
          const std::size_t wanted = unit.last ? chunk.size() : static_cast<std::size_t>(std::min<std::uint64_t>(rest, chunk.size()));
          const std::size_t got = in.Read(chunk.data(), wanted);
          atEnd = got < wanted;
          if (got == 0) break;
          rest -= std::min<std::uint64_t>(rest, got);
          written = encoder.Add(chunk.data(), got) != 0;
          if (!unit.last) {
            window.insert(window.end(), chunk.data(), chunk.data() + got);
            if (window.size() > kHistory) window.erase(window.begin(), window.end() - kHistory);
          }
          if (progress) progress(done += got, total);
        }
        if (!written) break;
        if (in.failed) {
          result.outcome = Encoded::Outcome::Unreadable;
          break;
        }
        if (stop) {
          result.outcome = Encoded::Outcome::Interrupted;
          failed = false;
          break;
        }
        if (!unit.last && rest != 0) {
          result.outcome = Encoded::Outcome::Changed;  // it became shorter
          break;
        }
        // Each stream is whole in its scratch file before it counts as done.
        if (!(unit.whole ? encoder.Finish() : encoder.FinishPiece(result.bits)) || !sink.Flush()) break;
        if (sink.written > kMaxStoredSize) {
          result.outcome = Encoded::Outcome::TooLarge;
          break;
        }
        if (!unit.last) result.tailDigest = Digest(window.data(), window.size());
        result.size = sink.written;
        result.outcome = Encoded::Outcome::Done;
        offset += sink.written;
        failed = false;
      }
      if (failed) stop = true;
    };
    runner(scratchFiles.size(), job);

    // The first unit in order that did not come out, as the one-thread pass would report it.
    for (std::size_t u = 0; u < units.size(); ++u) {
      const Encoded& result = encoded[u];
      const std::string& path = files_[units[u].file].path;
      bool changed = result.outcome == Encoded::Outcome::Changed;
      if (result.outcome == Encoded::Outcome::Done && !units[u].whole && units[u].from != 0) {
        // The window this piece was encoded after must be the one the piece before it read.
        changed = encoded[u - 1].outcome == Encoded::Outcome::Done && encoded[u - 1].tailDigest != result.historyDigest;
      }
      if (changed) {
        message = path + ": changed while it was packed";
        inputFailed = true;
        return false;
      }
      switch (result.outcome) {
        case Encoded::Outcome::Done:
        case Encoded::Outcome::Changed:
          continue;
        case Encoded::Outcome::Unreadable:
          message = path + ": cannot be read";
          inputFailed = true;
          return false;
        case Encoded::Outcome::TooLarge:
          message = path + ": too large; a stored file has less than 4 GiB";
          inputFailed = true;
          return false;
        case Encoded::Outcome::Interrupted:
        case Encoded::Outcome::Pending:
          continue;  // behind the failure that stopped the jobs
        case Encoded::Outcome::ScratchFailed:
          message = "the compressed data cannot be written to its scratch file beside the output (is the disk full?)";
          return false;
      }
    }
    places_.assign(files_.size(), {});
    std::vector<std::uint64_t> bits(files_.size(), 0);
    std::vector<bool> complete(files_.size(), true);
    for (std::size_t u = 0; u < units.size(); ++u) {
      const Encoded& result = encoded[u];
      const std::size_t i = units[u].file;
      if (result.outcome != Encoded::Outcome::Done) complete[i] = false;
      places_[i].pieces.push_back({result.scratch, result.offset, result.size, result.bits});
      places_[i].joined = !units[u].whole;
      bits[i] += units[u].whole ? 8 * result.size : result.bits;
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!complete[i]) {
        message = "the files could not all be compressed";
        return false;
      }
      // Joined pieces end with the end item, filled to a whole byte.
      const std::uint64_t size = places_[i].joined ? (bits[i] + 13 + 7) / 8 : bits[i] / 8;
      if (size > kMaxStoredSize) {
        message = files_[i].path + ": too large; a stored file has less than 4 GiB";
        inputFailed = true;
        return false;
      }
      storedSizes_.push_back(static_cast<std::uint32_t>(size));
    }
  }
  header_ = BuildHeader();
  prepared_ = true;
  return true;
}

std::vector<std::uint8_t> ContainerPacker::BuildHeader() const {
  const char* nameKey = settings_.nameKey.empty() ? BuildNameKey() : settings_.nameKey.c_str();
  std::vector<std::uint8_t> out;
  PutText(out, settings_.banner);
  PutU16(out, settings_.compress ? COMPRESSED_FLAG : 0);
  PutText(out, settings_.description);
  PutText(out, settings_.title);
  PutU16(out, settings_.keyLength);
  PutU16(out, static_cast<std::uint16_t>(files_.size()));
  for (const PackFile& file : files_) PutU16(out, static_cast<std::uint16_t>(file.storedName.size()));
  for (const PackFile& file : files_) {
    const std::string scrambled = ScrambleName(file.storedName, nameKey);
    out.insert(out.end(), scrambled.begin(), scrambled.end());
  }
  for (std::uint32_t size : storedSizes_) PutU32(out, size);
  PutU16(out, 0);  // reservedWord
  out.insert(out.end(), checkBlock_, checkBlock_ + CHECK_BLOCK_LENGTH);
  return out;
}

std::uint64_t ContainerPacker::StreamSize() const {
  std::uint64_t size = header_.size();
  for (std::uint32_t stored : storedSizes_) size += RoundUpToBlock(stored);
  return size;
}

std::vector<std::uint32_t> ContainerPacker::BlockSizes() const {
  std::vector<std::uint32_t> blocks;
  std::uint64_t rest = StreamSize();
  do {
    const std::uint64_t piece = std::min<std::uint64_t>(rest, BLOCK_SPAN);
    blocks.push_back(static_cast<std::uint32_t>(piece));
    rest -= piece;
  } while (rest > 0);
  return blocks;
}

namespace {

// The stored bytes of a file compressed in pieces: the pieces read back from their scratch files
// and joined as the bytes are asked for. Fewer bytes than asked when a scratch file falls short.
class JoinedPieces : public ByteSource {
 public:
  using Pieces = std::vector<ContainerPacker::Piece>;
  JoinedPieces(const std::vector<PackScratch*>& scratch, const Pieces& pieces)
      : scratch_(scratch), pieces_(pieces), joiner_(joinedSink_), raw_(kChunk) {}

  std::size_t Read(std::uint8_t* destination, std::size_t count) override {
    std::vector<std::uint8_t>& joined = joinedSink_.bytes;
    while (joined.size() < count && !ended_) Step();
    const std::size_t n = std::min(count, joined.size());
    std::memcpy(destination, joined.data(), n);
    joined.erase(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }

 private:
  struct Collect : ByteSink {
    int Write(const std::uint8_t* source, std::size_t count) override {
      bytes.insert(bytes.end(), source, source + count);
      return 1;
    }
    std::vector<std::uint8_t> bytes;
  };

  // Joins the next run of the current piece, or ends the stream after the last.
  void Step() {
    if (next_ == pieces_.size()) {
      joiner_.Finish();
      ended_ = true;
      return;
    }
    const ContainerPacker::Piece& piece = pieces_[next_];
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(raw_.size(), piece.size - readOfPiece_));
    std::size_t got = 0;
    if (!ReadFullyAt(*scratch_[piece.scratch], piece.offset + readOfPiece_, raw_.data(), n, got) || got != n) {
      ended_ = true;
      return;
    }
    // Whole bytes but in the piece's last byte, where only its bits count.
    const std::uint64_t before = 8 * readOfPiece_;
    readOfPiece_ += n;
    joiner_.Add(raw_.data(), readOfPiece_ == piece.size ? piece.bits - before : 8 * std::uint64_t{n});
    if (readOfPiece_ == piece.size) {
      ++next_;
      readOfPiece_ = 0;
    }
  }

  const std::vector<PackScratch*>& scratch_;
  const Pieces& pieces_;
  Collect joinedSink_;
  LzssPieceJoiner joiner_;
  std::vector<std::uint8_t> raw_;
  std::size_t next_ = 0;
  std::uint64_t readOfPiece_ = 0;
  bool ended_ = false;
};

}  // namespace

bool ContainerPacker::WriteStream(ByteSink& sink, std::string& message, bool& inputFailed,
                                  const PackProgress& progress) {
  inputFailed = false;
  if (!prepared_) {
    message = "the files were not read yet";
    return false;
  }
  const auto refused = [&]() {
    message = "the output could not be written (is the disk full?)";
    return false;
  };
  if (!sink.Write(header_.data(), header_.size())) return refused();

  const std::uint64_t total = StreamSize();
  std::uint64_t done = header_.size();
  std::vector<std::uint8_t> chunk(kChunk);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    std::optional<JoinedPieces> joined;
    // A stream in one piece is read from its scratch file, a stored file from the input itself.
    PackScratch* single = nullptr;
    PackInput& input = *files_[i].input;
    std::uint64_t at = 0;
    if (settings_.compress && places_[i].joined) {
      joined.emplace(scratch_, places_[i].pieces);
    } else if (settings_.compress) {
      single = scratch_[places_[i].pieces[0].scratch];
      at = places_[i].pieces[0].offset;
    }
    bool readFailed = false;
    const auto read = [&](std::uint8_t* destination, std::size_t count) -> std::size_t {
      if (joined) return joined->Read(destination, count);
      std::size_t got = 0;
      readFailed = single != nullptr ? !ReadFullyAt(*single, at, destination, count, got)
                                     : !ReadFullyAt(input, at, destination, count, got);
      at += got;
      return got;
    };
    std::uint64_t rest = storedSizes_[i];
    while (rest > 0) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(rest, chunk.size()));
      if (read(chunk.data(), piece) != piece) {
        message = settings_.compress ? "the compressed data cannot be read back from its scratch file"
                  : readFailed       ? files_[i].path + ": cannot be read"
                                     : files_[i].path + ": changed while it was packed (it became shorter)";
        inputFailed = !settings_.compress;
        return false;
      }
      const std::size_t rounded = RoundUpToBlock(static_cast<std::uint32_t>(piece));
      std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(piece),
                chunk.begin() + static_cast<std::ptrdiff_t>(rounded), 0);
      EncryptBuffer(cipher_, chunk.data(), chunk.data(), static_cast<std::uint32_t>(rounded));
      if (!sink.Write(chunk.data(), rounded)) return refused();
      rest -= piece;
      done += rounded;
      if (progress) progress(done, total);
    }
    std::uint8_t beyond = 0;
    if (!settings_.compress && read(&beyond, 1) != 0) {
      message = files_[i].path + ": changed while it was packed (it became longer)";
      inputFailed = true;
      return false;
    }
  }
  return true;
}

}  // namespace kovessa
