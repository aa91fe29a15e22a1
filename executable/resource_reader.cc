/*
 * Supplies the bytes the executable parsers read, from memory or from a file, and turns resource
 * ids into keys and text. Both readers test the range with SpanInside before copying, and the
 * fixed-width helpers pass their failure on. ParseNumericQuery decides for matching and for query
 * keys alike whether a query means a number, which keeps the two in agreement.
 */
#include "executable/resource_reader.h"

#include <cstring>

namespace kovessa {

namespace {

constexpr std::size_t kWindowSize = 4096;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "#" and 1 to 5 decimal digits with a value up to 65535.
bool ParseNumericQuery(const char* query, std::uint16_t& number) {
  if (query[0] != '#' || query[1] == '\0') return false;
  std::uint32_t value = 0;
  for (const char* p = query + 1; *p != '\0'; ++p) {
    // Refusing a sixth digit keeps value at 99999 or less, so it cannot overflow. "#70000" passes
    // here and fails the range test below.
    if (*p < '0' || *p > '9' || p - query > 5) return false;
    value = value * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  if (value > 0xFFFF) return false;
  number = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

bool MemoryByteReader::Read(std::uint64_t offset, void* out, std::size_t length) {
  if (!SpanInside(offset, length, size_)) return false;
  // memcpy must not be given a null pointer, even for no bytes.
  if (length != 0) std::memcpy(out, data_ + offset, length);
  return true;
}

FileByteReader::FileByteReader(const std::string& path) : status_(file_.Open(path)) {}

bool FileByteReader::Read(std::uint64_t offset, void* out, std::size_t length) {
  if (!IsOpen() || !SpanInside(offset, length, Size())) return false;
  if (length == 0) return true;
  if (length > kWindowSize / 2) return file_.ReadAt(offset, out, length);
  // Held through the copy too, since another thread could refill the window in between.
  const std::lock_guard<std::mutex> lock(windowMutex_);
  if (window_.empty() || offset < windowStart_ || offset - windowStart_ + length > window_.size()) {
    const std::uint64_t rest = Size() - offset;
    // The window starts at the request and is shorter near the end: offset 9000 of a 10000-byte
    // file gives 1000 bytes. The request still fits, being inside the file and at most half a
    // window.
    window_.resize(static_cast<std::size_t>(rest < kWindowSize ? rest : kWindowSize));
    windowStart_ = offset;
    if (!file_.ReadAt(offset, window_.data(), window_.size())) {
      // An empty window forces a refill, so bytes of a failed read are not served later.
      window_.clear();
      return false;
    }
  }
  std::memcpy(out, window_.data() + (offset - windowStart_), length);
  return true;
}

bool ReadU8At(ByteReader& reader, std::uint64_t offset, std::uint8_t& value) {
  return reader.Read(offset, &value, 1);
}

bool ReadU16At(ByteReader& reader, std::uint64_t offset, std::uint16_t& value) {
  std::uint8_t bytes[2];
  if (!reader.Read(offset, bytes, sizeof bytes)) return false;
  value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

bool ReadU32At(ByteReader& reader, std::uint64_t offset, std::uint32_t& value) {
  std::uint8_t bytes[4];
  if (!reader.Read(offset, bytes, sizeof bytes)) return false;
  value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
          (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
}

bool ReadDosHeader(ByteReader& reader, std::uint32_t& newHeaderOffset) {
  std::uint16_t mz = 0;
  return ReadU16At(reader, 0, mz) && mz == 0x5A4D && ReadU32At(reader, 0x3C, newHeaderOffset);
}

std::string ResourceIdKey(const ResourceId& id) {
  if (id.numeric) return "#" + std::to_string(id.number);
  // The other prefix keeps strings apart from numbers: the string "#12" becomes "$#12", the number
  // 12 becomes "#12".
  std::string key = "$";
  for (char c : id.text) key += UpperAscii(c);
  return key;
}

std::string ResourceQueryKey(const char* query) {
  ResourceId id;
  id.numeric = ParseNumericQuery(query, id.number);
  if (!id.numeric) id.text = query;
  return ResourceIdKey(id);
}

bool ResourceIdMatches(const ResourceId& id, const char* query) {
  std::uint16_t number = 0;
  // A query in number form is settled here, so it does not match a string id spelled "#10".
  if (ParseNumericQuery(query, number)) return id.numeric && id.number == number;
  if (id.numeric) return false;
  const std::size_t length = std::strlen(query);
  if (id.text.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (UpperAscii(id.text[i]) != UpperAscii(query[i])) return false;
  }
  return true;
}

std::string ResourceIdText(const ResourceId& id) {
  return id.numeric ? "#" + std::to_string(id.number) : id.text;
}

}  // namespace kovessa
