/*
 * Collects stream output in a 64 KiB buffer and writes it to the PackOutput at explicit offsets,
 * so a writer can move back and mend earlier bytes. Drain is the one road to the file; overflow,
 * xsputn, sync and seekpos all go through it. The destructor does not drain, so the owner must
 * flush.
 */
#include "cli/pack_output.h"

#include <algorithm>
#include <cstring>

namespace kovessa::cli {

PackOutputBuffer::PackOutputBuffer(PackOutput& output) : output_(output), buffer_(64 * 1024) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

PackOutputBuffer::~PackOutputBuffer() = default;

bool PackOutputBuffer::Drain() {
  const auto held = static_cast<std::size_t>(pptr() - pbase());
  const bool ok = held == 0 || output_.WriteAt(start_, reinterpret_cast<const std::uint8_t*>(pbase()), held);
  start_ += held;
  // Keeps the furthest end: after 1000 bytes, mending 4 at offset 0 leaves it at 1000.
  end_ = std::max(end_, start_);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

PackOutputBuffer::int_type PackOutputBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize PackOutputBuffer::xsputn(const char* data, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    const std::streamsize room = epptr() - pptr();
    // With an empty buffer, 100000 bytes go as 65536, a drain, then 34464.
    if (room == 0) {
      if (!Drain()) return done;
      continue;
    }
    const std::streamsize n = std::min(room, count - done);
    std::memcpy(pptr(), data + done, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    done += n;
  }
  return done;
}

int PackOutputBuffer::sync() { return Drain() ? 0 : -1; }

PackOutputBuffer::pos_type PackOutputBuffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                                     std::ios_base::openmode which) {
  const auto here = static_cast<off_type>(start_ + static_cast<std::uint64_t>(pptr() - pbase()));
  if (from == std::ios_base::cur && offset == 0) return pos_type(here);
  // Held bytes may reach past end_, so the larger value counts as the end.
  const off_type base = from == std::ios_base::beg ? 0 : from == std::ios_base::cur ? here : static_cast<off_type>(std::max<std::uint64_t>(end_, static_cast<std::uint64_t>(here)));
  return seekpos(pos_type(base + offset), which);
}

PackOutputBuffer::pos_type PackOutputBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
  // Drains before start_ moves, or held bytes would land at the new position.
  if (!(which & std::ios_base::out) || static_cast<off_type>(position) < 0 || !Drain()) return pos_type(off_type(-1));
  start_ = static_cast<std::uint64_t>(static_cast<off_type>(position));
  return position;
}

}  // namespace kovessa::cli
