// Rewrites a PE image (PE32 or PE32+) with a new series of "ZEFAFILE" resources "BLOCK0",
// "BLOCK1", ...: every other resource is kept byte for byte (its type, name, language, code page
// and data), the old "ZEFAFILE" entries are dropped (with an integrity record of theirs), and the resource section is rebuilt.
//
// Where the rebuilt section goes:
// - When the resource section is already the last section of the image and of the file (nothing
//   after it), it is rebuilt in place: same image address, same file offset, new sizes.
// - Otherwise (MinGW places .reloc and debug sections after .rsrc) a new last section ".rsrc"
//   is appended behind the data of the last section, so no image address and no file offset of
//   a section changes. Bytes behind the sections (an overlay, such as the COFF symbol table of an
//   unstripped MinGW program) move behind the new section, and the symbol table pointer with
//   them; when a debug directory entry points into the overlay, the overlay stays and the new
//   section goes behind it. The old section keeps its place in the image, is renamed ".oldrsrc"
//   and its bytes are zeroed: nothing refers to it any more. This needs room for one more section
//   header in the headers; a stub without it is refused.
// Afterwards the header fields that describe the image are made consistent: the number of
// sections, SizeOfImage, SizeOfInitializedData, the section's sizes, data directory entry 2, and
// the checksum (recomputed over the whole output).
//
// The output is written front to back. The directory tables are computed from the block sizes
// given to Begin, so the blocks' bytes can be streamed in afterwards, however large they are;
// only the checksum field is written again at the end (the stream must be seekable).
//
// Every offset, size and count read from the stub is checked against the file before use; a
// stub that is damaged, signed, or of a kind this writer cannot rebuild is refused with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "executable/pe_checksum.h"
#include "executable/resource_reader.h"

namespace kovessa {

enum class StubStatus {
  Ok = 0,
  NotPe,        // no "MZ" and "PE\0\0" signatures
  Damaged,      // headers or resource tables that point outside the file or make no sense
  NoResources,  // the image has no resource directory
  Unsupported,  // intact, but this writer cannot rebuild it (signed, no room for a header, ...)
};

// A resource written after the blocks, of a type of its own (never "ZEFAFILE"): its bytes follow
// the blocks' through Write. A resource of that type in the stub is dropped.
struct TrailingResource {
  std::string type;  // ASCII, upper case
  std::string name;
  std::uint32_t size = 0;
};

class PeResourceRewriter {
 public:
  PeResourceRewriter();
  ~PeResourceRewriter();
  PeResourceRewriter(const PeResourceRewriter&) = delete;
  PeResourceRewriter& operator=(const PeResourceRewriter&) = delete;

  // Reads the stub's headers and its whole resource tree. `stub` must outlive the rewriter. On
  // anything but Ok, `message` says what is wrong.
  StubStatus Open(ByteReader& stub, std::string& message);

  // After Open: whether the resource section is rebuilt where it is (else a new one is appended).
  bool RebuildsInPlace() const;
  // After Open: the language and code page that the new blocks get (those of the stub's
  // "BLOCK0", else 0 and 0).
  std::uint16_t BlockLanguage() const;

  // Writes the new image up to the first byte of "BLOCK0". `blockSizes` holds the size of every
  // new block, "BLOCK0" first (at least one block). False, with `message`, when the image would
  // not fit the format's 32-bit fields or the stream fails. `trailing`, when given, is one more
  // resource whose bytes follow the blocks'.
  bool Begin(std::ostream& out, const std::vector<std::uint32_t>& blockSizes, std::string& message,
             const TrailingResource* trailing = nullptr);
  // The bytes of the blocks, then of the trailing resource, in order, in pieces of any size.
  // False when more bytes arrive than the sizes announced, or the stream fails.
  bool Write(const std::uint8_t* data, std::size_t size);
  // Checks that every announced byte arrived, completes the image and writes its checksum.
  bool Finish(std::string& message);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovessa
