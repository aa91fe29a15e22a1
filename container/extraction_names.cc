/*
 * Gives an extraction's files their names in two stages. SettleStoredNames goes over the header
 * first and fills run.plainNames and run.fallback, one element per file in stored order, which the
 * other functions index. SettleName then picks the name of one file, asking StoredNameBar about
 * the stored name and NamesToAvoid about clashes, and adds its pick to run.given, so what one file
 * gets depends on the files settled before it. A joined path passes between these functions in
 * run.target.
 */
#include "container/extraction_names.h"

#include "container/file_target.h"
#include "container/plain_file_name.h"
#include "longnames/rename_list.h"
#include "longnames/short_names.h"

namespace kovessa {

// Needs one summary entry per file beforehand, as entries are reached by index, and empty
// plainNames and fallback, as those are appended to. The first pass gathers every clean name
// before the second makes any up, so a name made for file 0 cannot clash with a clean one further
// on.
void SettleStoredNames(ExtractionRun& run) {
  ContainerHeader& header = *run.header;
  NameSet clean;
  for (int i = 0; i < header.fileCount; ++i) {
    run.summary.files[static_cast<std::size_t>(i)].storedName = header.files[i].name;
    ReduceToPlainFileName(header.files[i].name);
    run.fallback.push_back(!IsCleanFileName(header.files[i].name));
    if (!run.fallback.back()) clean.Add(header.files[i].name);
  }
  for (int i = 0; i < header.fileCount; ++i) {
    if (!run.fallback[static_cast<std::size_t>(i)]) {
      // Files that share a clean name all keep it here; SettleName parts them once the first has
      // been given it.
      run.plainNames.emplace_back(header.files[i].name);
      continue;
    }
    char name[64];
    for (int attempt = 0;; ++attempt) {
      MakeFallbackName(i + 1, attempt, header.files[i].name, name, sizeof name);
      if (!clean.Contains(name)) break;
    }
    // Later made-up names must differ from this one too.
    clean.Add(name);
    run.plainNames.emplace_back(name);
  }
}

// With plain names X, X and Y, file 0 avoids Y but not X, until X enters `given`.
NameSet NamesToAvoid(const ExtractionRun& run, int index) {
  NameSet avoid = run.given;
  const std::string own = FoldedName(run.plainNames[static_cast<std::size_t>(index)]);
  for (const std::string& plain : run.plainNames) {
    // A name the file shares with others is its own until it is given (then `given` has it).
    if (FoldedName(plain) != own) avoid.Add(plain);
  }
  for (const ListEntry& entry : run.list) avoid.Add(entry.shortName);
  return avoid;
}

FileReason StoredNameBar(ExtractionRun& run, const std::string& plain) {
  // The names of the list and the rename program matter only where the list is written.
  if (run.options.writeRenameList && IsReservedName(plain.c_str())) return FileReason::ReservedName;
  if (run.given.Contains(plain)) return FileReason::NameTaken;
  // Last, because it fills run.target, which SettleName reads on None.
  if (!JoinPath(run.target, run.directory, plain.c_str())) return FileReason::PathTooLong;
  return FileReason::None;
}

void SettleName(ExtractionRun& run, int index, Naming& naming, FileReason shortBecause, bool askNow) {
  const std::string& plain = run.plainNames[static_cast<std::size_t>(index)];
  const bool fallback = run.fallback[static_cast<std::size_t>(index)];
  naming.given = fallback ? NameGiven::Fallback : NameGiven::Intended;
  naming.nameReason = fallback ? FileReason::NameNotWritable : FileReason::None;
  naming.storedName = false;
  if (run.options.names == NameRoad::LongNames) {
    if (shortBecause == FileReason::None) shortBecause = StoredNameBar(run, plain);
    if (shortBecause == FileReason::None) {
      naming.name = plain;
      naming.path = run.target;
      naming.storedName = true;
      naming.target = PrepareTarget(run, run.target, askNow);
      run.given.Add(naming.name);
      return;
    }
    // This also replaces a Fallback set above: a made-up name that is barred counts as KeptShort,
    // with the bar as its reason, unless the loop below makes up another.
    naming.given = NameGiven::KeptShort;
    naming.nameReason = shortBecause;
  }
  const NameSet avoid = NamesToAvoid(run, index);
  ShortNameChoice choice = ChooseShortName(run.files, plain.c_str(), run.directory, &avoid, CandidateProbe::LookOnly);
  if (avoid.Contains(choice.name)) {
    // Every short name is another file's: a made-up name keeps the two apart.
    for (int attempt = 0; avoid.Contains(choice.name) || IsReservedName(choice.name); ++attempt) {
      MakeFallbackName(index + 1, attempt, plain.c_str(), choice.name, sizeof choice.name);
    }
    naming.given = NameGiven::Fallback;
    naming.nameReason = FileReason::NameTaken;
  }
  naming.name = choice.name;
  // Added before the join, so the name stays taken even when its path proves too long.
  run.given.Add(naming.name);
  if (!JoinPath(run.target, run.directory, choice.name)) {
    naming.path.clear();
    naming.target = Target{};
    naming.target.reason = FileReason::PathTooLong;
    return;
  }
  naming.path = run.target;
  naming.target = PrepareTarget(run, run.target, askNow);
}

}  // namespace kovessa
