/*
 * Checks both the C++ stream and C stdio for lost output, with one process-wide flag shared by all
 * reports.
 */
#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kovessa::cli {

namespace {

bool reported = false;

}  // namespace

void ReportStandardOutputError(int error) {
  if (reported) return;
  reported = true;
  std::cerr << "kovessa: write error: " << std::strerror(error != 0 ? error : EIO) << "\n";
}

bool StandardOutputWritten() {
  // Cleared so that a stale value is not reported; if an earlier write failed, it may stay 0 and
  // EIO's text is shown.
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::cout.good() && std::ferror(stdout) == 0) return true;
  ReportStandardOutputError(error);
  return false;
}

void SetStandardOutputBinary() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace kovessa::cli
