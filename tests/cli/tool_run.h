// Running the built `kovessa` tool from a test, as a user runs it from a shell.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kovessa::testing {

struct ToolRun {
  int status = -1;  // the exit status, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// `path` in single quotes for the shell, with any single quote in it escaped.
inline std::string ShellQuoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the tool with `arguments` (already quoted for the shell) and `input` on its standard
// input; its standard input and outputs pass through files in `scratch`. `prefix` goes before
// the tool on the command line (such as "timeout 20 ").
inline ToolRun RunKovessa(const std::filesystem::path& scratch, const std::string& arguments,
                          const std::string& input = "", const std::string& prefix = "") {
  const std::filesystem::path in = scratch / "stdin";
  const std::filesystem::path out = scratch / "stdout";
  const std::filesystem::path err = scratch / "stderr";
  std::ofstream(in, std::ios::binary) << input;
  const std::string command = prefix + ShellQuoted(KOVESSA_TOOL) + " " + arguments + " <" + ShellQuoted(in) + " >" +
                              ShellQuoted(out) + " 2>" + ShellQuoted(err);
  const int raw = std::system(command.c_str());
  auto contents = [](const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  };
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = contents(out);
  run.err = contents(err);
  return run;
}

}  // namespace kovessa::testing
