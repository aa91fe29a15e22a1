// What the parts of one extraction share while it runs: its callers' objects, the header, the
// names of the files, the rename list's entries so far, and whether the stream has failed.
// Plain structures, used only inside the extraction (extract_all.cc and the files beside it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "container/container_header.h"
#include "container/extract_all.h"
#include "container/file_outcome.h"
#include "longnames/name_set.h"
#include "longnames/path_join.h"
#include "seams/block_source.h"
#include "seams/file_system.h"
#include "seams/user_seam.h"

namespace kovessa {

// One entry of the rename list, kept until the list is written.
struct ListEntry {
  std::string shortName;
  std::string longName;
  std::uint8_t state;
};

// Where a file is to go, once its name is settled. Nothing is made at the name before the
// file is whole: the commit then fails on a name that was taken meanwhile, and the name is
// settled again from what lies there now.
struct Target {
  enum class Kind { Ready, Declined, PassedOver } kind = Kind::PassedOver;
  // A file lies at the name and is to be replaced (the user agreed, or is still to be asked).
  bool replace = false;
  // On the road of jobs: a file lies at the name, and the user is asked about it once every
  // earlier file is done and reported, as the files come one after the other; till then the
  // file is made as if the answer were yes.
  bool askLater = false;
  FileReason reason = FileReason::None;
};

// The name a file is to have, and what it becomes when written under it.
struct Naming {
  std::string name;  // bare
  std::string path;  // in the target directory
  Target target;
  NameGiven given = NameGiven::Intended;
  FileReason nameReason = FileReason::None;
  bool storedName = false;  // the stored name itself, on the road of long names
};

struct ExtractionRun {
  ExtractionRun(ContainerContext& openContext, BlockSource& blocks, FileSystem& fileSystem, ExtractionUser& theUser,
                const char* targetDirectory, ExtractionSummary& result, const ExtractionOptions& chosenOptions)
      : context(openContext), instance(blocks), files(fileSystem), user(theUser), directory(targetDirectory),
        summary(result), options(chosenOptions) {}

  ContainerContext& context;
  BlockSource& instance;
  FileSystem& files;
  ExtractionUser& user;
  const char* directory;
  ExtractionSummary& summary;
  const ExtractionOptions& options;
  std::unique_ptr<ContainerHeader> header = std::make_unique<ContainerHeader>();

  std::vector<std::string> plainNames;  // per file: the name it is to have
  std::vector<bool> fallback;           // per file: a made-up name
  NameSet given;                        // names given to files of this extraction so far
  std::vector<ListEntry> list;
  char target[PATH_BUFFER_SIZE] = {};   // the path last joined

  // Files are finished in stored order after later files were begun (the road of jobs): a
  // question about an existing file waits for the file's turn.
  bool finishesLater = false;
  bool streamFailed = false;
  StreamStatus streamStatus = StreamStatus::Ok;
};

// A file system that failed without saying why is taken as having refused.
inline FileError ErrorOrOther(FileError error) { return error == FileError::None ? FileError::Other : error; }

}  // namespace kovessa
