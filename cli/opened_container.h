// A container opened for one command: its block source, the session with its first block open,
// and the name key to read it with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/file_choice.h"
#include "container/container_context.h"
#include "container/container_header.h"
#include "container/session.h"
#include "container/stream_progress.h"
#include "executable/container_detect.h"

namespace kovessa::cli {

struct OpenedContainer {
  DetectedContainer detected;
  // Ends (block given back, key wiped) before the block source goes.
  std::unique_ptr<ContainerSession> session = std::make_unique<ContainerSession>();
  ContainerContext* context = &session->context;
  std::string nameKey;
};

// Detects and opens `path` and its "BLOCK0"; `nameKey` empty means the build's, "auto" one
// recovered from the container's names (see SettleNameKey; `settleNameKey` false leaves the
// names unjudged). On failure prints the reason and returns EXIT_UNUSABLE; else 0.
int OpenContainer(const std::string& path, const std::string& nameKey, OpenedContainer& opened,
                  bool settleNameKey = true);

// Reads the header of the open container into `header`. On failure prints why, naming `path`
// ("more files than the format allows", or a damaged header) and returns EXIT_UNUSABLE; else 0.
int ReadHeaderOf(const OpenedContainer& opened, const std::string& path, ContainerHeader& header);



// The choice of `wanted` among the files of the open container at `path`. When its header
// cannot be read, or names were given and none matches, prints why and returns EXIT_UNUSABLE
// (nothing is left to do); else 0, with the unmatched names still to be told once the others
// are done.
int ChooseFilesOf(const OpenedContainer& opened, const std::string& path, const std::vector<std::string>& wanted,
                  FileChoice& choice);

// Prints, naming `path`, why the header of `context` cannot be read.
void ComplainAboutHeader(const std::string& path, const ContainerContext& context);

enum class StreamExtent {
  Whole,         // the blocks hold the whole stream the header declares, header and data
  BlockMissing,  // a block that the stream needs is not there (or is refused)
  EndsEarly,     // a block holds fewer bytes than the stream needs of it
};
StreamExtent MeasureStream(OpenedContainer& opened);

// Says, naming `path`, that the container is cut short, how as far as its blocks tell (they are
// measured again, "BLOCK0" opened anew: a run may have closed it).
void ComplainAboutStreamEnd(const std::string& path, OpenedContainer& opened);

// Says, naming `path`, that the container is cut short, and how.
void ComplainAboutCut(const std::string& path, const DetectedContainer& container, StreamExtent extent);

// Why blocks of `container` may be refused although they are there: "" when none is, else a
// clause such as "BLOCK2 shares its bytes with another block", for a message about a missing
// block.
std::string RefusedBlocksNote(const DetectedContainer& container);

}  // namespace kovessa::cli
