#include "cli/file_reason_text.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace kovessa::cli {

const char* DescribeReason(FileReason reason) {
  switch (reason) {
    case FileReason::None:
      return "";
    case FileReason::NotRegularFile:
      return "a link, FIFO, device or directory lies at this name; it was left alone";
    case FileReason::IsTheInput:
      return "this is the container being read";
    case FileReason::NameTooLong:
      return "name too long for this file system";
    case FileReason::NameNotWritable:
      return "the stored name cannot be written as it stands (control characters, a broken two-byte "
             "character, no name left once its directory parts are dropped, or a name this system "
             "cannot give a file, such as a device's)";
    case FileReason::NameTaken:
      return "another file of the container has this name";
    case FileReason::ReservedName:
      return "the name is that of the rename list or the rename program";
    case FileReason::PathTooLong:
      return "the path would be longer than 259 bytes";
    case FileReason::CreateRefused:
      return "it could not be created in the target directory";
    case FileReason::CreateDenied: {
      // The file seam tells a refusal for want of permission apart, not which errno it was.
      static const std::string denied =
          std::string("it could not be created in the target directory: ") + std::strerror(EACCES);
      return denied.c_str();
    }
    case FileReason::TooManyOpen:
      return "too many files are open";
    case FileReason::DiskFull:
      return "the disk is full";
    case FileReason::SizeLimit:
      return "the file size limit was reached";
    case FileReason::WriteFailed:
      return "it could not be written in full";
    case FileReason::DamagedData:
      return "its compressed data is damaged";
    case FileReason::StreamEnded:
      return "the container's data ends before this file does";
    case FileReason::NotAuthentic:
      return "it does not match the container's integrity record: it changed since the container was packed"
             " (--no-verify writes it anyway)";
  }
  return "";
}

}  // namespace kovessa::cli
