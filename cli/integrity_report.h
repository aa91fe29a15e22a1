// What `test`, `extract` and `info` say about a container's integrity record.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "container/container_context.h"
#include "container/integrity_check.h"
#include "seams/block_source.h"

namespace kovessa::cli {

// The record's verdict on the open, unlocked container, its pieces read on `threads` threads.
IntegrityVerdict CheckContainerIntegrity(const ContainerContext& context, BlockSource& instance, int threads);

// The record's verdict, checked on a thread of its own while `alongside` runs on this one with a
// source of the same blocks that both may use at once (with one thread, the check runs first).
// The context's "BLOCK0" is opened again from that source and closed before this returns.
IntegrityVerdict CheckIntegrityAlongside(ContainerContext& context, BlockSource& instance, int threads,
                                         const std::function<void(BlockSource& blocks)>& alongside);

// The word `test` gives file `index` in place of "good" when the record speaks for it:
// "authentic", "changed" or "unverified"; null where the record says nothing of it.
const char* IntegrityWord(const IntegrityVerdict& verdict, std::size_t index);

// Why file `index` is refused (see IntegrityVerdict::Refuses).
const char* RefusalText(const IntegrityVerdict& verdict, std::size_t index);

// Tells on standard error what is wrong with the record or the header it covers (`container` is
// the path as given). True when something is: the run then ends with the status of a damaged file.
bool ReportRecordTrouble(const IntegrityVerdict& verdict, const std::string& container);

// For the summary "2 of 3 files ...": what the good files are, and what the record did or why
// changed data goes undetected.
std::string IntegrityNote(const IntegrityVerdict& verdict);

// `info`: the record as far as it can be told without the key.
const char* RecordStateText(RecordState state);
const char* RecordStateJson(RecordState state);

}  // namespace kovessa::cli
