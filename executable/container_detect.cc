/*
 * Tells a container's kind from what the path holds and opens the matching block source, or
 * returns an error with a message for the user. DetectContainer sends a folder to DetectFolder and
 * anything else to DetectFile, which looks at the first two bytes and hands the open file on to
 * the source it picks. CountBlocks works on such a result later and, for folders and raw streams,
 * goes back to the disk by the path stored in it.
 */
#include "executable/container_detect.h"

#include <filesystem>
#include <system_error>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "executable/executable_block_source.h"
#include "platform/folder_block_source.h"
#include "executable/resource_reader.h"
#include "platform/stream_block_source.h"
#include "text/host_path.h"

namespace kovessa {

namespace {

// Leaves source null and format at its default, RawStream, so a caller must look at error before
// format.
DetectedContainer Failure(DetectError error, std::string message) {
  DetectedContainer result;
  result.error = error;
  result.message = std::move(message);
  return result;
}

ContainerFormat FromExecutable(ExecutableFormat format) {
  switch (format) {
    case ExecutableFormat::Pe32: return ContainerFormat::Pe32Executable;
    case ExecutableFormat::Pe32Plus: return ContainerFormat::Pe32PlusExecutable;
    case ExecutableFormat::Ne: return ContainerFormat::NeExecutable;
  }
  return ContainerFormat::Pe32Executable;
}

DetectedContainer DetectFolder(const std::string& path) {
  std::error_code error;
  const std::filesystem::path first = Utf8Path(path) / "BLOCK0";
  // The error_code overloads return false instead of throwing, so a failed query ends here too;
  // the second query only picks the message.
  if (!std::filesystem::is_regular_file(first, error)) {
    return Failure(DetectError::NoFirstBlock,
                   path + (std::filesystem::exists(first, error)
                               ? ": its \"BLOCK0\" is not a regular file (a FIFO, device or folder is never read)"
                               : ": not a container: the folder holds no block file \"BLOCK0\""));
  }
  DetectedContainer result;
  result.format = ContainerFormat::BlockFolder;
  result.source = std::make_unique<FolderBlockSource>(path);
  return result;
}

DetectedContainer DetectFile(const std::string& path) {
  auto file = std::make_unique<FileByteReader>(path);
  if (!file->IsOpen()) {
    const RegularFileStatus status = file->status();
    return Failure(status == RegularFileStatus::NotRegular ? DetectError::NotRegular : DetectError::Unreadable,
                   path + ": " + RegularFileProblem(status) +
                       (status == RegularFileStatus::NotRegular ? " (a container is a file or a folder of block files)"
                                                               : ""));
  }
  std::uint8_t magic[2] = {0, 0};
  // A failed read counts as no "MZ": the file is then taken for a raw stream, not reported as an
  // error.
  const bool isMz = file->Read(0, magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
  if (!isMz) {
    DetectedContainer result;
    result.format = ContainerFormat::RawStream;
    result.source = std::make_unique<StreamBlockSource>(file->TakeFile());
    return result;
  }
  std::unique_ptr<ExecutableBlockSource> source;
  // Open takes over the file and fills source only on Ok, so both other cases must return before
  // source is used.
  switch (ExecutableBlockSource::Open(std::move(file), source)) {
    case ExecutableOpenStatus::Ok: break;
    case ExecutableOpenStatus::NotExecutable:
      return Failure(DetectError::UnknownExecutable,
                     path + ": not a container: an MZ executable that is neither a PE nor an NE image");
    case ExecutableOpenStatus::Damaged:
      return Failure(DetectError::DamagedExecutable, path + ": the executable's headers are damaged");
  }
  // A damaged resource table alone does not turn the file down: if "BLOCK0" was still found the
  // container is accepted, and the damage is mentioned only when it is missing.
  if (!source->Contains("BLOCK0", BLOCK_TYPE)) {
    const bool damaged = source->resourceStatus() == ResourceStatus::Damaged;
    return Failure(DetectError::NoFirstBlock,
                   path + ": not a container: the " + ExecutableFormatName(source->format()) + " has no resource \"" + BLOCK_TYPE +
                       "\"/\"BLOCK0\"" + (damaged ? " (its resource table is damaged)" : ""));
  }
  DetectedContainer result;
  // The format has to be read before the next line moves source away.
  result.format = FromExecutable(source->format());
  result.source = std::move(source);
  return result;
}

}  // namespace

const char* ContainerFormatName(ContainerFormat format) {
  switch (format) {
    case ContainerFormat::Pe32Executable: return "PE32 executable";
    case ContainerFormat::Pe32PlusExecutable: return "PE32+ executable";
    case ContainerFormat::NeExecutable: return "NE executable";
    case ContainerFormat::BlockFolder: return "folder of block files";
    case ContainerFormat::RawStream: return "raw stream";
  }
  return "container";
}

DetectedContainer DetectContainer(const std::string& path) {
  std::error_code error;
  // Symbolic links are followed, so a link to a folder is handled as a folder.
  const std::filesystem::file_status status = std::filesystem::status(Utf8Path(path), error);
  if (error || !std::filesystem::exists(status)) return Failure(DetectError::Unreadable, path + ": no such file");
  DetectedContainer result = std::filesystem::is_directory(status) ? DetectFolder(path) : DetectFile(path);
  if (result.error == DetectError::None) result.path = path;
  return result;
}

std::uint32_t CountBlocks(const DetectedContainer& container) {
  if (container.error != DetectError::None || container.source == nullptr) return 0;
  if (container.format == ContainerFormat::RawStream) {
    // The stream's pieces; an empty stream still has an empty "BLOCK0".
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(Utf8Path(container.path), error);
    if (error) return 0;
    // Rounds up, so a last partial piece counts: a size of BLOCK_SPAN gives 1, and BLOCK_SPAN + 1
    // gives 2.
    const std::uintmax_t pieces = (size + BLOCK_SPAN - 1) / BLOCK_SPAN;
    return pieces == 0 ? 1 : static_cast<std::uint32_t>(pieces);
  }
  char name[16];
  std::uint32_t count = 0;
  // Stops at the first gap: with blocks 0, 1 and 3 present the count is 2.
  for (;; ++count) {
    FormatBlockName(count, name);
    // The cast in the other branch relies on DetectFile pairing the executable formats with an
    // ExecutableBlockSource; a format with another source needs a branch of its own.
    if (container.format == ContainerFormat::BlockFolder) {
      std::error_code error;
      if (!std::filesystem::is_regular_file(Utf8Path(container.path) / name, error)) break;
    } else if (!static_cast<ExecutableBlockSource&>(*container.source).Contains(name, BLOCK_TYPE)) {
      break;
    }
  }
  return count;
}

}  // namespace kovessa
