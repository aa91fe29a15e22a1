// The tool on a terminal, through a pseudo-terminal: the key prompt on the terminal whatever
// standard error is, a wrong key asked again, the progress line within the terminal's width,
// and Ctrl+C clearing it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "creator/container_writer.h"
#include "tests/cli/test_files.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::WriteAll;

// The tool on a terminal of `columns` columns; standard error goes to /dev/null when asked.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& arguments, unsigned short columns, bool standardErrorToNull) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    child_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      if (standardErrorToNull) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
      }
      std::vector<char*> argv{const_cast<char*>(KOVESSA_TOOL)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(KOVESSA_TOOL, argv.data());
      ::_exit(127);
    }
  }
  ~Terminal() {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool Started() const { return child_ > 0; }

  // Reads what the terminal shows until `text` has appeared after `from` (true), or `seconds`
  // have passed. `pace`, when set, is called between reads.
  template <typename Pace>
  bool WaitFor(const std::string& text, std::size_t from, Pace pace, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (shown.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Read(5);
      pace();
    }
    return true;
  }
  bool WaitFor(const std::string& text, std::size_t from = 0) {
    return WaitFor(text, from, [] {});
  }

  // Takes what the tool has written so far.
  void TakeWhatIsWaiting() { Read(5); }

  void Type(const std::string& text) { (void)!::write(master_, text.data(), text.size()); }

  // Waits up to `seconds` for the tool to end, reading what it still shows; its exit status,
  // or -1. Once the tool has closed the terminal a read returns at once, so the wait is by the
  // clock, with a pause between looks.
  int Wait(int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      Read(5);
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        ended_ = true;
        Read(5);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(5000);
    }
    return -1;
  }

  pid_t child() const { return child_; }

  std::string shown;

 private:
  void Read(int milliseconds) {
    pollfd one{master_, POLLIN, 0};
    while (::poll(&one, 1, milliseconds) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return;
      shown.append(buffer, static_cast<std::size_t>(got));
      milliseconds = 0;
    }
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = testing::MakeUniqueTempFolder("kovessa-terminal"); }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

ContainerRecipe Recipe(std::vector<ContainerFile> files) {
  ContainerRecipe recipe;
  recipe.key = "correct horse";
  recipe.title = "Test container";
  recipe.files = std::move(files);
  return recipe;
}

TEST_F(TerminalTest, AWrongKeyIsAskedAgainOnTheTerminalWhateverStandardErrorIs) {
  WriteAll(root_ / "c.kvs", WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}})));
  Terminal terminal({"test", (root_ / "c.kvs").string()}, 80, true);
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor("Key for \"Test container\": ")) << terminal.shown;
  terminal.Type("Correct horse\n");
  ASSERT_TRUE(terminal.WaitFor("try again", 0)) << terminal.shown;
  const std::size_t again = terminal.shown.find("try again");
  ASSERT_TRUE(terminal.WaitFor("Key for \"Test container\": ", again)) << terminal.shown;
  terminal.Type("correct horse\n");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.shown;
  EXPECT_NE(terminal.shown.find("1 of 1 file decoded without error"), std::string::npos) << terminal.shown;
  EXPECT_EQ(terminal.shown.find("correct horse"), std::string::npos) << "the key was echoed";
}

TEST_F(TerminalTest, ThreeWrongKeysEndTheRun) {
  WriteAll(root_ / "c.kvs", WriteContainerStream(Recipe({{"a.txt", Bytes("alpha")}})));
  Terminal terminal({"extract", (root_ / "c.kvs").string(), "-o", (root_ / "out").string()}, 80, false);
  ASSERT_TRUE(terminal.Started());
  std::size_t from = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(terminal.WaitFor("Key for", from)) << terminal.shown;
    from = terminal.shown.find("Key for", from) + 1;
    terminal.Type("wrong\n");
  }
  EXPECT_EQ(terminal.Wait(), 1) << terminal.shown;
  EXPECT_NE(terminal.shown.find("wrong key: "), std::string::npos) << terminal.shown;
  EXPECT_FALSE(fs::exists(root_ / "out" / "a.txt"));
}

// Each drawing of the progress line: what follows a carriage return up to the erasure of the
// rest of the line.
std::vector<std::string> ProgressDrawings(const std::string& shown) {
  std::vector<std::string> drawings;
  for (std::size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
    const std::size_t erase = shown.find("\033[K", at);
    const std::size_t next = shown.find('\r', at + 1);
    if (erase != std::string::npos && (next == std::string::npos || erase < next)) {
      drawings.push_back(shown.substr(at + 1, erase - at - 1));
    }
  }
  return drawings;
}

// Whether the terminal ends in a progress line short of 100%, drawn after an earlier one (so
// the tool has noted the line as shown by then): a tool held stopped there is still reading.
bool EndsInAnUnfinishedProgressLine(const std::string& shown) {
  std::vector<std::string> drawings = ProgressDrawings(shown);
  std::erase(drawings, std::string());
  if (drawings.size() < 2 || !shown.ends_with(drawings.back() + "\033[K")) return false;
  const std::string& last = drawings.back();
  const std::size_t percent = last.find('%');
  if (percent == std::string::npos) return false;
  const std::size_t number = last.find_last_of(' ', percent);
  return number != std::string::npos && std::stoi(last.substr(number + 1, percent - number - 1)) < 100;
}

// Runs the tool of `terminal` in slices of about a millisecond, held stopped between them, until
// a stop finds an unfinished progress line on the terminal (true; the tool is left stopped) or
// the tool ends (false).
bool HoldWhileAtWork(Terminal& terminal) {
  // The pause is at least 300 times the slice as it came out: on a loaded machine this process
  // may be held up and let the tool run far longer than a millisecond.
  const auto slowly = [&] {
    const auto start = std::chrono::steady_clock::now();
    ::kill(terminal.child(), SIGCONT);
    // Busy, not asleep: a sleeper may wake late on a loaded machine.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1)) {
    }
    ::kill(terminal.child(), SIGSTOP);
    const auto ran = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ::usleep(static_cast<useconds_t>(std::clamp<std::int64_t>(300 * ran.count(), 300000, 5000000)));
  };
  const auto ended = [&] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(terminal.child()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended() && std::chrono::steady_clock::now() < deadline) {
    slowly();
    terminal.TakeWhatIsWaiting();
    if (EndsInAnUnfinishedProgressLine(terminal.shown)) return true;
  }
  return false;
}

TEST_F(TerminalTest, ProgressFitsANarrowTerminalAndCtrlCClearsIt) {
  // The tool runs in slices of about a millisecond and is held stopped between them, so that
  // the second after which the line is first drawn costs it only a few milliseconds of work, until
  // a stop finds the progress line on the terminal with data still to read. Ctrl+C is typed
  // while it is held, and it goes on only once the terminal has taken the key (its echo shows),
  // so the signal meets it at work.
  WriteAll(root_ / "c.kvs", WriteContainerStream(Recipe({{"big.bin", testing::Noise(96 << 20, 5)}})));
  // Where this process is held up for the whole of a run on a loaded machine, the tool ends
  // before any stop finds it at work: it is run again then, a few times at most.
  std::unique_ptr<Terminal> run;
  bool held = false;
  for (int attempt = 0; attempt < 4 && !held; ++attempt) {
    run = std::make_unique<Terminal>(
        std::vector<std::string>{"test", "-j", "1", (root_ / "c.kvs").string(), "-k", "correct horse"}, 40, false);
    ASSERT_TRUE(run->Started());
    held = HoldWhileAtWork(*run);
    if (!held) {
      ::kill(run->child(), SIGCONT);
      run->Wait();
    }
  }
  Terminal& terminal = *run;
  ASSERT_TRUE(held) << terminal.shown;
  const std::size_t before = terminal.shown.size();
  terminal.Type("\x03");  // Ctrl+C, through the terminal's line discipline
  terminal.WaitFor("^C", before, [] {}, 10);
  ::kill(terminal.child(), SIGCONT);
  EXPECT_EQ(terminal.Wait(), 128 + SIGINT) << terminal.shown;
  const std::vector<std::string> drawings = ProgressDrawings(terminal.shown);
  ASSERT_FALSE(drawings.empty()) << terminal.shown;
  for (const std::string& drawing : drawings) EXPECT_LT(drawing.size(), 40u) << drawing;
  // The last thing on the terminal erases the line, so that the shell's prompt starts clean.
  const std::size_t last = terminal.shown.rfind("\r\033[K");
  ASSERT_NE(last, std::string::npos) << terminal.shown;
  EXPECT_EQ(terminal.shown.find_first_not_of("^C\r\n", last + 4), std::string::npos) << terminal.shown.substr(last);
}

}  // namespace
}  // namespace kovessa
