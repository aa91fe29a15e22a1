// Finds out by content what kind of container a path names and opens the block source for it:
// a PE or NE executable ("MZ", then "PE\0\0" or "NE" where the DOS header points), a folder of
// block files, or else a raw stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "seams/block_source.h"

namespace kovessa {

enum class ContainerFormat { Pe32Executable, Pe32PlusExecutable, NeExecutable, BlockFolder, RawStream };

// "PE32 executable", "PE32+ executable", "NE executable", "folder of block files", "raw stream".
const char* ContainerFormatName(ContainerFormat format);

enum class DetectError {
  None = 0,
  Unreadable,         // the path does not exist or cannot be read
  NotRegular,         // a FIFO, device or socket: never opened, so that nothing waits on it
  UnknownExecutable,  // "MZ", but neither a PE nor an NE image where the DOS header points
  DamagedExecutable,  // a PE or NE signature, but headers that run past the end of the file
  NoFirstBlock,       // no "ZEFAFILE"/"BLOCK0" resource (or no file "BLOCK0" in the folder)
};

struct DetectedContainer {
  DetectError error = DetectError::None;
  std::string message;  // for an error: what is wrong, naming the path
  ContainerFormat format = ContainerFormat::RawStream;
  std::string path;
  std::unique_ptr<BlockSource> source;  // set when error is None
};

DetectedContainer DetectContainer(const std::string& path);

// The number of blocks "BLOCK0", "BLOCK1", ... present one after the other from "BLOCK0",
// found without reading the blocks' bytes.
std::uint32_t CountBlocks(const DetectedContainer& container);

}  // namespace kovessa
