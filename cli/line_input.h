// Reading lines the user gives: the key file, typed keys and the answers to questions.
//
// Every line is read a byte at a time straight from its descriptor, never past its "\n", so
// that what follows stays for the next reader: a key taken from standard input
// (--key-file /dev/stdin) leaves the answers to the overwrite questions behind it. Lines are
// bounded (MAX_INPUT_LINE bytes), so endless input such as /dev/zero is cut off instead of
// filling memory.
#pragma once

#include <cstddef>
#include <string>

namespace kovessa::cli {

// Longer lines are refused: a key has at most 16 bytes, an answer a few.
constexpr std::size_t MAX_INPUT_LINE = 1024;

enum class LineStatus {
  Line = 0,  // a line, possibly the last one without a line end
  End,       // nothing more to read
  TooLong,   // more than MAX_INPUT_LINE bytes without a line end; the rest is left unread
  Failed,    // a read error
  TimedOut,  // nothing came within the time allowed
};

// Reads one line from standard input, without its line end ("\n" or "\r\n").
LineStatus ReadStandardInputLine(std::string& line);

// The key from the first line of the file at `path`, without its line end. The file may be a
// regular file, a pipe, a terminal (read without echo) or standard input itself (/dev/stdin,
// which is then read where standard input stands). A named FIFO is waited on for at most
// KEY_FIFO_WAIT_SECONDS. On failure prints why (naming the file) and returns false.
constexpr int KEY_FIFO_WAIT_SECONDS = 60;
bool ReadKeyFile(const std::string& path, std::string& key);

// For the readers of key files on each host: prints "kovessa: PATH: WHAT".
void ComplainAboutKeyFile(const std::string& path, const std::string& what);

// Ends the reading of a key file with the status of its first line: true for a line (or for
// nothing at all, an empty key that the caller refuses); otherwise says why, naming the file,
// wipes what was read and returns false.
bool FinishKeyFileRead(const std::string& path, LineStatus status, std::string& key);

}  // namespace kovessa::cli
