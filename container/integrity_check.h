// Checking a container against its integrity record (see integrity_record.h): whether the
// header and each stored file's stored bytes are the ones the record was made over.
//
// The record is read through the same block source as the blocks, so what is checked is what
// the extraction then reads. A file's stored bytes are read as they lie in the stream, without
// deciphering; the pieces of files are tagged on other threads when jobs are given.
#pragma once

#include <vector>

#include "container/container_context.h"
#include "container/file_jobs.h"
#include "container/integrity_record.h"
#include "seams/block_source.h"
#include "seams/integrity_primitives.h"

namespace kovessa {

enum class RecordState {
  None,            // the container carries no record
  Damaged,         // a record that cannot be read, or whose own tag does not match
  UnknownVersion,  // a record of a version this reader does not know
  CannotCheck,     // the cryptographic library failed; nothing could be told
  Present,         // a record, intact (with the key: its own tag matches)
};

enum class FileIntegrity {
  Authentic,   // its stored bytes are those the record was made over
  Changed,     // they are not
  Unreadable,  // its stored bytes could not all be read (the stream ends, a block is missing)
  Unverified,  // not checked: the header changed, so where its bytes lie is not known
};

struct IntegrityVerdict {
  RecordState record = RecordState::None;
  bool headerAuthentic = false;      // with a Present record; false too when the header cannot be read
  std::vector<FileIntegrity> files;  // with a Present record and a header that can be read: one per stored file

  bool Checked() const { return record == RecordState::Present; }
  // Whether file `index` is to be refused: its bytes, or the header that names it, changed.
  bool Refuses(std::size_t index) const {
    return Checked() && (!headerAuthentic || index >= files.size() || files[index] != FileIntegrity::Authentic);
  }
};

// Without the key: whether `instance` carries a record, and whether it can be read.
RecordState FindIntegrityRecord(BlockSource& instance);

// The record's verdict on the header and on every file, with the 16 bytes of the padded key and
// the name key. The check opens "BLOCK0" (and the later blocks) of `instance` for itself, so it
// may run on another thread beside a reader of the same blocks when `instance` may be used from
// several threads at once. `jobs`, when given, tags the pieces of the files on other threads;
// with `parallelReads` (`instance` may be read from several threads at once) each job also reads
// its own piece, else the stream is read once, front to back, on the calling thread.
IntegrityVerdict CheckIntegrity(const std::uint8_t* paddedKey, const char* nameKey, BlockSource& instance,
                                IntegrityPrimitives& primitives, FileJobsMaker* jobs = nullptr,
                                bool parallelReads = false);
// The same for an unlocked context: CheckKey leaves the padded key in its check block.
IntegrityVerdict CheckIntegrity(const ContainerContext& context, BlockSource& instance, IntegrityPrimitives& primitives,
                                FileJobsMaker* jobs = nullptr, bool parallelReads = false);

}  // namespace kovessa
