// Line input on Windows: the C runtime's descriptors read a byte at a time, so that nothing is
// read ahead of the line asked for. Key files are read the same way; a console key file (CON)
// is read without echo through ReadSecretLine.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "cli/line_input.h"
#include "text/host_path.h"

namespace kovessa::cli {

namespace {

LineStatus ReadLineFrom(int fd, std::string& line) {
  // Room for the longest line up front: growing the buffer would leave a copy of what was read
  // (a key) in memory given back unwiped.
  line.clear();
  line.reserve(MAX_INPUT_LINE + 2);
  bool any = false;
  for (;;) {
    char byte = 0;
    const int got = ::_read(fd, &byte, 1);
    if (got < 0) return LineStatus::Failed;
    if (got == 0) break;
    any = true;
    if (byte == '\n') break;
    if (line.size() == MAX_INPUT_LINE + 1) return LineStatus::TooLong;  // room for a "\r"
    line.push_back(byte);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > MAX_INPUT_LINE) return LineStatus::TooLong;
  return any ? LineStatus::Line : LineStatus::End;
}

}  // namespace

LineStatus ReadStandardInputLine(std::string& line) {
  ::_setmode(0, _O_BINARY);
  return ReadLineFrom(0, line);
}

bool ReadKeyFile(const std::string& path, std::string& key) {
  key.clear();
  const std::wstring native = Utf8Path(path).wstring();
  struct _stat64 named {};
  if (::_wstat64(native.c_str(), &named) != 0) {
    ComplainAboutKeyFile(path, errno == ENOENT ? "no such file" : "cannot be read");
    return false;
  }
  if ((named.st_mode & _S_IFMT) == _S_IFDIR) {
    ComplainAboutKeyFile(path, "a folder, not a key file");
    return false;
  }
  const int fd = ::_wopen(native.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    ComplainAboutKeyFile(path, "cannot be read");
    return false;
  }
  const LineStatus status = ReadLineFrom(fd, key);
  ::_close(fd);
  return FinishKeyFileRead(path, status, key);
}

}  // namespace kovessa::cli
