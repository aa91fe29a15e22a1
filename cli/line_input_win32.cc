// Line input on Windows: the C runtime's descriptors read a byte at a time, so that nothing is
// read ahead of the line asked for. Key files are read the same way; a console key file (CON)
// is read without echo through ReadSecretLine.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "cli/line_input.h"
#include "cli/printable_text.h"
#include "text/host_path.h"

namespace kovessa::cli {

namespace {

LineStatus ReadLineFrom(int fd, std::string& line) {
  line.clear();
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

void Complain(const std::string& path, const std::string& what) {
  std::cerr << "kovessa: " << PrintableHost(path) << ": " << what << "\n";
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
    Complain(path, errno == ENOENT ? "no such file" : "cannot be read");
    return false;
  }
  if ((named.st_mode & _S_IFMT) == _S_IFDIR) {
    Complain(path, "a folder, not a key file");
    return false;
  }
  const int fd = ::_wopen(native.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    Complain(path, "cannot be read");
    return false;
  }
  const LineStatus status = ReadLineFrom(fd, key);
  ::_close(fd);
  switch (status) {
    case LineStatus::Line:
      return true;
    case LineStatus::End:
      key.clear();
      return true;  // an empty key; the caller says so
    case LineStatus::TooLong:
      Complain(path, "its first line is longer than " + std::to_string(MAX_INPUT_LINE) +
                         " bytes; a key has at most 16");
      break;
    case LineStatus::TimedOut:
    case LineStatus::Failed:
      Complain(path, "cannot be read");
      break;
  }
  std::fill(key.begin(), key.end(), '\0');
  key.clear();
  return false;
}

}  // namespace kovessa::cli
