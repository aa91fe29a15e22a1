// What the executable parsers share: random access to a file's bytes, and resources described by
// their type, name, language and place in the file.
//
// A ByteReader answers "these bytes at this offset" or "not all of them are there"; it never
// hands out a byte outside the file. The parsers read through it, so an executable is read a
// piece at a time instead of whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/regular_file.h"

namespace kovessa {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies `length` bytes from `offset` into `out`. Returns false, copying nothing useful, when
  // any of them lies outside the bytes or cannot be read.
  virtual bool Read(std::uint64_t offset, void* out, std::size_t length) = 0;
};

// Bytes already in memory (not owned; they must outlive the reader).
class MemoryByteReader : public ByteReader {
 public:
  MemoryByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, void* out, std::size_t length) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A regular file read on demand (a FIFO or device is refused when it is opened, see
// RegularFile). Small reads go through a window of a few KiB, so walking a resource directory
// costs few system calls; large reads go straight to the caller's buffer.
class FileByteReader : public ByteReader {
 public:
  // Opens the file; IsOpen() tells whether that worked, status() why not.
  explicit FileByteReader(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  RegularFileStatus status() const { return status_; }
  const RegularFile& file() const { return file_; }
  // Hands the open file over; the reader is closed afterwards.
  RegularFile TakeFile() { return std::move(file_); }
  std::uint64_t Size() const override { return file_.Size(); }
  bool Read(std::uint64_t offset, void* out, std::size_t length) override;

 private:
  RegularFile file_;
  RegularFileStatus status_;
  std::mutex windowMutex_;  // reads from several threads at once share the window
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
};

// Little-endian reads; false when the bytes are not all there.
bool ReadU8At(ByteReader& reader, std::uint64_t offset, std::uint8_t& value);
bool ReadU16At(ByteReader& reader, std::uint64_t offset, std::uint16_t& value);
bool ReadU32At(ByteReader& reader, std::uint64_t offset, std::uint32_t& value);

// The DOS header that PE and NE images begin with: "MZ", and at 0x3C the offset of the header
// of the newer format. False when there is no "MZ" or the offset cannot be read.
bool ReadDosHeader(ByteReader& reader, std::uint32_t& newHeaderOffset);

// True when [offset, offset + length) lies inside `size` bytes (no overflow on any input).
inline bool SpanInside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// A resource type or name: a number, or a string. PE strings are kept as UTF-8 (converted from
// UTF-16LE), NE strings as their bytes.
struct ResourceId {
  bool numeric = false;
  std::uint16_t number = 0;
  std::string text;
};

// Matches an id against a name as the resource functions take it: "#123" means the number 123,
// anything else is a string compared without regard to the case of ASCII letters (resource
// compilers store names in capitals and the loader compares regardless of case).
bool ResourceIdMatches(const ResourceId& id, const char* query);

// A key that is equal for an id and every query that matches it (for indexes of resources).
std::string ResourceIdKey(const ResourceId& id);
std::string ResourceQueryKey(const char* query);

// "ZEFAFILE" or "#10": the form that ResourceIdMatches accepts back.
std::string ResourceIdText(const ResourceId& id);

// Where a resource's bytes lie in the file. For NE the size is rounded up to the file's
// alignment unit, as the format stores it.
struct ResourceLocation {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct ResourceEntry {
  ResourceId type;
  ResourceId name;
  std::uint16_t language = 0;  // PE only; NE resources carry no language
  ResourceLocation location;
};

// Receives each resource of a listing in turn; the entry is valid only during the call. Lets a
// caller keep what it needs of a large table instead of the whole of it.
using ResourceVisitor = std::function<void(const ResourceEntry&)>;

enum class ResourceStatus {
  Ok = 0,
  NotFound,  // the resources are intact and hold no such resource (or none at all)
  Damaged,   // an offset, size or count of the resource tables points outside the file
};

}  // namespace kovessa
