// Standard output, checked: what a command printed must have reached it.
#pragma once

namespace kovessa::cli {

// Flushes standard output. When anything written to it since the start was lost (a full disk,
// a closed descriptor), prints "kovessa: write error: REASON" on standard error, once in a run
// however often it is asked, and returns false.
bool StandardOutputWritten();

// Prints "kovessa: write error: REASON" for the errno value `error` of a failed write to
// standard output, unless a write error was told already.
void ReportStandardOutputError(int error);

// Standard output takes bytes as they are (no line-end translation on Windows).
void SetStandardOutputBinary();

}  // namespace kovessa::cli
