// Running the built `kovessa` tool from a test, as a user runs it from a shell.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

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
// input; its standard input and outputs pass through files in `scratch`. With `killAfterSeconds`,
// a run that has not ended by then is killed (status 137), for cases that must not hang.
// `prefix` is shell text run before the tool in the same shell (such as "ulimit -f 64; ").
inline ToolRun RunKovessa(const std::filesystem::path& scratch, const std::string& arguments,
                          const std::string& input = "", int killAfterSeconds = 0, const std::string& prefix = "") {
  const std::filesystem::path in = scratch / "stdin";
  const std::filesystem::path out = scratch / "stdout";
  const std::filesystem::path err = scratch / "stderr";
  std::ofstream(in, std::ios::binary) << input;
  const std::string limit =
      killAfterSeconds > 0 ? "timeout -s KILL " + std::to_string(killAfterSeconds) + " " : std::string();
  // In a session of its own, without a controlling terminal, as a script's tool runs: prompts and
  // questions then come on standard error, whatever terminal the tests are started from.
  const std::string command = prefix + limit + "setsid -w " + ShellQuoted(KOVESSA_TOOL) + " " + arguments + " <" + ShellQuoted(in) + " >" +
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

// Whether process `pid` has a file open in `directory` that has no name there (a nameless
// output being written: /proc shows it as "DIR/#INODE (deleted)"), or one under a temporary
// name "~kv..."; with `largerThan`, only one that holds more bytes than that.
inline bool WritesUnnamedFileIn(pid_t pid, const std::filesystem::path& directory, std::uintmax_t largerThan = 0) {
  std::error_code error;
  const std::string prefix = std::filesystem::canonical(directory, error).string() + "/";
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || target.rfind(prefix, 0) != 0) continue;
    const std::string name = target.substr(prefix.size());
    if (name.rfind("#", 0) != 0 && name.rfind("~kv", 0) != 0) continue;
    if (largerThan == 0) return true;
    const std::uintmax_t size = std::filesystem::file_size(entry.path(), error);
    if (!error && size > largerThan) return true;
  }
  return false;
}

// Looks at `ready()` (which may take the tool's process id) every half millisecond, for at most
// 10 seconds; returns whether it held.
template <typename Ready>
bool WaitUntil(pid_t tool, Ready ready) {
  for (int i = 0; i < 20000; ++i) {
    if constexpr (std::is_invocable_v<Ready, pid_t>) {
      if (ready(tool)) return true;
    } else {
      if (ready()) return true;
    }
    ::usleep(500);
  }
  return false;
}

// Starts the tool with `arguments` (no shell), standard input from /dev/null and standard output
// into `out`; once `ready` holds (see WaitUntil), sends it `signal` and waits for it.
// `readyInTime` tells whether `ready` held before the signal. Returns the exit status, or -1
// when the tool did not exit normally.
template <typename Ready>
int SignalKovessaWhen(const std::vector<std::string>& arguments, const std::filesystem::path& out, Ready ready,
                      int signal, bool& readyInTime) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::freopen("/dev/null", "r", stdin);
    std::freopen(out.c_str(), "w", stdout);
    std::vector<char*> argv{const_cast<char*>(KOVESSA_TOOL)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(KOVESSA_TOOL, argv.data());
    ::_exit(127);
  }
  readyInTime = WaitUntil(child, ready);
  ::kill(child, signal);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the tool with `arguments` (no shell) and the `environment` settings ("NAME=value")
// added to the test's, standard input from /dev/null and both outputs into `out`. Returns its
// process id, or -1.
inline pid_t StartKovessa(const std::vector<std::string>& arguments, const std::filesystem::path& out,
                          std::vector<std::string> environment = {}) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  for (std::string& setting : environment) ::putenv(setting.data());
  std::freopen("/dev/null", "r", stdin);
  std::freopen(out.c_str(), "w", stdout);
  ::dup2(::fileno(stdout), 2);
  std::vector<char*> argv{const_cast<char*>(KOVESSA_TOOL)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(KOVESSA_TOOL, argv.data());
  ::_exit(127);
}

// Waits for `child` to end, for at most `seconds` (then it is killed, and -1 returned, so that a
// tool that hangs fails the test instead of stopping it). Gives the exit status, or 128 + the
// signal that ended it.
inline int WaitForKovessa(pid_t child, int seconds) {
  int status = 0;
  for (int waited = 0; waited < seconds * 100; ++waited) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    ::usleep(10000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

// The files process `child` holds open whose paths (as /proc shows them) begin with `prefix`.
inline std::size_t OpenFilesUnder(pid_t child, const std::string& prefix) {
  std::size_t count = 0;
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(child) + "/fd";
  for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(it->path(), error);
    if (!error && target.string().rfind(prefix, 0) == 0) ++count;
    error.clear();
  }
  return count;
}

}  // namespace kovessa::testing
