#include "cli/integrity_report.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>

#include "cli/host_integrity.h"
#include "cli/printable_text.h"
#include "container/key_check.h"
#include "container/wipe_bytes.h"
#include "engine/file_jobs.h"

namespace kovessa::cli {

IntegrityVerdict CheckContainerIntegrity(const ContainerContext& context, BlockSource& instance, int threads) {
  const std::unique_ptr<IntegrityPrimitives> primitives = MakeHostIntegrity();
  const std::unique_ptr<FileJobsMaker> jobs = engine::MakeThreadFileJobsMaker(threads);
  return CheckIntegrity(context, instance, *primitives, jobs.get(), BlocksReadConcurrently(instance));
}

IntegrityVerdict CheckIntegrityAlongside(ContainerContext& context, BlockSource& instance, int threads,
                                         const std::function<void(BlockSource& blocks)>& alongside) {
  const std::unique_ptr<FileJobsMaker> maker = threads > 1 ? engine::MakeThreadFileJobsMaker(2) : nullptr;
  if (maker == nullptr) {
    IntegrityVerdict verdict = CheckContainerIntegrity(context, instance, threads);
    alongside(instance);
    return verdict;
  }
  const std::unique_ptr<FileJobs> side = maker->Make(instance);
  const bool concurrent = BlocksReadConcurrently(instance);
  // Where the source cannot serve two readers at once, every block of the run, the context's
  // too, comes through the one serialized source of the side thread.
  BlockSource& shared = concurrent ? instance : side->Blocks();
  IntegrityVerdict verdict;
  if (!concurrent) {
    CloseBlock(context);
    if (!OpenBlock(context, shared, "BLOCK0", BLOCK_TYPE)) return verdict;
  }
  std::uint8_t padded[CHECK_BLOCK_LENGTH];
  std::copy(context.checkBlock, context.checkBlock + CHECK_BLOCK_LENGTH, padded);
  const char* nameKey = context.nameKey;
  side->Start([&] {
    const std::unique_ptr<IntegrityPrimitives> primitives = MakeHostIntegrity();
    const std::unique_ptr<FileJobsMaker> jobs = engine::MakeThreadFileJobsMaker(threads);
    verdict = CheckIntegrity(padded, nameKey, shared, *primitives, jobs.get(), concurrent);
  });
  alongside(shared);
  side->WaitOldest();
  if (!concurrent) CloseBlock(context);
  WipeBytes(padded, sizeof padded);
  return verdict;
}

const char* IntegrityWord(const IntegrityVerdict& verdict, std::size_t index) {
  if (!verdict.Checked() || index >= verdict.files.size()) return nullptr;
  switch (verdict.files[index]) {
    case FileIntegrity::Authentic: return "authentic";
    case FileIntegrity::Changed: return "changed";
    case FileIntegrity::Unverified: return "unverified";
    case FileIntegrity::Unreadable: return "unreadable";
  }
  return nullptr;
}

const char* RefusalText(const IntegrityVerdict& verdict, std::size_t index) {
  if (!verdict.headerAuthentic) return "not checked: the container header changed";
  if (index < verdict.files.size() && verdict.files[index] == FileIntegrity::Unreadable) {
    return "its stored bytes cannot all be read";
  }
  return "its stored bytes do not match the integrity record: they changed since the container was packed";
}

bool ReportRecordTrouble(const IntegrityVerdict& verdict, const std::string& container) {
  const std::string at = "kovessa: " + PrintableHost(container) + ": ";
  switch (verdict.record) {
    case RecordState::None:
      return false;
    case RecordState::Damaged:
      std::cerr << at << "the integrity record is damaged: the files cannot be checked against it, and changed"
                         " data is not detected\n";
      return true;
    case RecordState::UnknownVersion:
      std::cerr << at << "the integrity record is of a version this kovessa does not know: the files cannot be"
                         " checked against it, and changed data is not detected\n";
      return true;
    case RecordState::CannotCheck:
      std::cerr << at << "the integrity record cannot be checked (the cryptographic library failed)\n";
      return true;
    case RecordState::Present:
      break;
  }
  if (verdict.headerAuthentic) return false;
  std::cerr << at << "the container header changed since the container was packed (it does not match the"
                     " integrity record): no file can be trusted\n";
  return true;
}

std::string IntegrityNote(const IntegrityVerdict& verdict) {
  switch (verdict.record) {
    case RecordState::None:
      return "decoded without error (this container carries no integrity record: changed data is not detected)";
    case RecordState::Present:
      return "authentic (decoded without error, and checked against the container's integrity record)";
    default:
      return "decoded without error (its integrity record cannot be used: changed data is not detected)";
  }
}

const char* RecordStateText(RecordState state) {
  switch (state) {
    case RecordState::None: return "none (changed data is not detected)";
    case RecordState::Damaged: return "damaged (it cannot be used)";
    case RecordState::UnknownVersion: return "of an unknown version (it cannot be used)";
    case RecordState::CannotCheck:
    case RecordState::Present: break;
  }
  return "present (HMAC-SHA-256 of the header and of every file; `kovessa test` checks it with the key)";
}

const char* RecordStateJson(RecordState state) {
  switch (state) {
    case RecordState::None: return "none";
    case RecordState::Damaged: return "damaged";
    case RecordState::UnknownVersion: return "unknown_version";
    case RecordState::CannotCheck:
    case RecordState::Present: break;
  }
  return "present";
}

}  // namespace kovessa::cli
