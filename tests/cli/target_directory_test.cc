// The built `kovessa` tool against a second actor in its target directory and a hard kill:
// another run into the same folder, the folder moved or swapped for a link mid-run, SIGKILL and
// a rerun, temporary names swapped for links, and a folder out of inodes or of room.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "creator/container_writer.h"
#include "tests/cli/tool_run.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<std::uint8_t> Text(std::size_t size, unsigned seed) {
  static const char* words[] = {"vault ", "door ", "key ", "file\r\n", "the ", "open ", "steel ", "dial, "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += words[random() % 8];
  text.resize(size);
  return {text.begin(), text.end()};
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ContainerRecipe Recipe(std::vector<ContainerFile> files, std::uint16_t flags = 0) {
  ContainerRecipe recipe;
  recipe.flags = flags;
  recipe.key = "correct horse";
  recipe.keyLength = 16;
  recipe.files = std::move(files);
  return recipe;
}

// `count` files of `size` bytes each, "f00.bin", "f01.bin", ...
std::vector<ContainerFile> ManyFiles(int count, std::size_t size) {
  std::vector<ContainerFile> files;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.bin", i);
    files.push_back({name, Noise(size, 100 + static_cast<unsigned>(i))});
  }
  return files;
}

// The settings that take O_TMPFILE away from the tool (a preloaded library), so that the road of
// file systems without nameless files runs on this one.
std::vector<std::string> WithoutNamelessFiles() {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  return {std::string("LD_PRELOAD=") + KOVESSA_NO_TMPFILE_SHIM,
          std::string("ASAN_OPTIONS=") + (sanitizer ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0"};
}

std::string ShellSettings(const std::vector<std::string>& settings) {
  std::string text;
  for (const std::string& setting : settings) text += "export " + testing::ShellQuoted(setting) + "; ";
  return text;
}

class TargetDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = kovessa::testing::MakeUniqueTempFolder("kovessa-target"); }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Path(const std::string& name) const { return root_ / name; }
  std::vector<std::string> Extract(const fs::path& container, const fs::path& out,
                                   std::vector<std::string> more = {}) const {
    std::vector<std::string> arguments{"extract", container.string(), "-o", out.string(), "-k", "correct horse", "-q"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }
  // Every entry of `out` is a regular file holding exactly the data of the stored file of its
  // name; returns how many there are.
  static int ExpectOnlyWholeFiles(const fs::path& out, const ContainerRecipe& recipe, const std::string& what) {
    int whole = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      const auto stored = std::find_if(recipe.files.begin(), recipe.files.end(),
                                       [&](const ContainerFile& file) { return file.name == name; });
      if (stored == recipe.files.end() || !fs::is_regular_file(fs::symlink_status(entry.path()))) {
        ADD_FAILURE() << what << ": left behind: " << name;
        continue;
      }
      EXPECT_TRUE(ReadAll(entry.path()) == std::string(stored->data.begin(), stored->data.end()))
          << what << ": " << name << " is not its data";
      ++whole;
    }
    return whole;
  }

  fs::path root_;
};

// Run A extracts a container cut short while run B extracts the whole one into the same folder
// with --overwrite yes. However A ends (its data ends, or it is stopped), B's file stays.
TEST_F(TargetDirectoryTest, AnotherRunsFileIsNeverRemoved) {
  const ContainerRecipe recipe = Recipe({{"one.bin", Noise(24 << 20, 1)}});
  std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  WriteAll(Path("whole.kvs"), stream);
  stream.resize(stream.size() - 4096);
  WriteAll(Path("cut.kvs"), stream);
  for (const int stop : {0, SIGINT}) {
    const fs::path out = Path("d" + std::to_string(stop));
    fs::create_directories(out);
    const pid_t a = testing::StartKovessa(Extract(Path("cut.kvs"), out), "/dev/null");
    ASSERT_TRUE(testing::WaitUntil(a, [&](pid_t tool) { return testing::WritesUnnamedFileIn(tool, out); }));
    ::kill(a, SIGSTOP);
    const testing::ToolRun b = testing::RunKovessa(root_, "extract " + testing::ShellQuoted(Path("whole.kvs")) + " -o " +
                                                              testing::ShellQuoted(out) + " -k 'correct horse' -q --overwrite yes");
    EXPECT_EQ(b.status, 0) << b.err;
    if (stop != 0) ::kill(a, stop);
    ::kill(a, SIGCONT);
    const int status = testing::WaitForKovessa(a, 120);
    EXPECT_EQ(status, stop != 0 ? 128 + stop : 2) << stop;
    EXPECT_EQ(Entries(out), std::vector<std::string>{"one.bin"}) << stop;
    EXPECT_EQ(ExpectOnlyWholeFiles(out, recipe, "stopped by " + std::to_string(stop)), 1);
  }
}

// The folder is moved away mid-run, and its path left empty, given to a new folder, or to a link
// to another folder: every file still goes into the folder the run opened, and only there.
TEST_F(TargetDirectoryTest, MovingTheFolderMidRunSendsNothingElsewhere) {
  const ContainerRecipe recipe = Recipe(ManyFiles(60, 256 << 10));
  WriteAll(Path("c.kvs"), WriteContainerStream(recipe));
  enum class Then { Nothing, NewFolder, LinkElsewhere };
  for (const Then then : {Then::Nothing, Then::NewFolder, Then::LinkElsewhere}) {
    for (const char* threads : {"1", "8"}) {
      const std::string what = std::to_string(static_cast<int>(then)) + ", -j " + threads;
      const fs::path out = Path("d");
      const fs::path moved = Path("d.moved");
      const fs::path victim = Path("victim");
      fs::create_directories(out);
      fs::create_directories(victim);
      const pid_t tool = testing::StartKovessa(Extract(Path("c.kvs"), out, {"-j", threads}), "/dev/null");
      ASSERT_TRUE(testing::WaitUntil(tool, [&](pid_t pid) {
        return fs::exists(out / "f02.bin") && testing::WritesUnnamedFileIn(pid, out);
      })) << what;
      ::kill(tool, SIGSTOP);
      fs::rename(out, moved);
      if (then == Then::NewFolder) fs::create_directory(out);
      if (then == Then::LinkElsewhere) fs::create_directory_symlink(victim, out);
      ::kill(tool, SIGCONT);
      EXPECT_EQ(testing::WaitForKovessa(tool, 120), 0) << what;
      EXPECT_EQ(ExpectOnlyWholeFiles(moved, recipe, what), 60) << what;
      EXPECT_TRUE(fs::is_empty(victim)) << what;
      if (then == Then::NewFolder) {
        EXPECT_TRUE(fs::is_empty(out)) << what;
      }
      fs::remove_all(moved);
      fs::remove_all(victim);
      fs::remove(out);
    }
  }
}

// SIGKILL runs no handler: what it leaves must still be only whole files, so that a rerun that
// keeps existing files (--overwrite no) keeps just those and ends with every file whole.
TEST_F(TargetDirectoryTest, AHardKillLeavesNothingARerunTakesForAFile) {
  for (const std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    std::vector<ContainerFile> files;
    for (int i = 0; i < 40; ++i) {
      files.push_back({"f" + std::to_string(i) + ".txt", Text(512 << 10, 200 + static_cast<unsigned>(i))});
    }
    const ContainerRecipe recipe = Recipe(files, flags);
    WriteAll(Path("c.kvs"), WriteContainerStream(recipe));
    const fs::path out = Path("out" + std::to_string(flags));
    fs::create_directories(out);
    const pid_t tool = testing::StartKovessa(Extract(Path("c.kvs"), out, {"-j", "8"}), "/dev/null");
    ASSERT_TRUE(testing::WaitUntil(tool, [&](pid_t pid) {
      return fs::exists(out / "f3.txt") && testing::WritesUnnamedFileIn(pid, out);
    }));
    ::kill(tool, SIGKILL);
    testing::WaitForKovessa(tool, 120);
    const int left = ExpectOnlyWholeFiles(out, recipe, "after the kill");
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 40);
    const testing::ToolRun rerun = testing::RunKovessa(
        root_, "extract " + testing::ShellQuoted(Path("c.kvs")) + " -o " + testing::ShellQuoted(out) +
                   " -k 'correct horse' -q --overwrite no");
    // The files the killed run left are kept as they are (which counts as not done), the others
    // written.
    EXPECT_EQ(rerun.status, 3) << rerun.err;
    EXPECT_NE(rerun.err.find(std::to_string(left) + " of 40 files were not written"), std::string::npos) << rerun.err;
    EXPECT_EQ(ExpectOnlyWholeFiles(out, recipe, "after the rerun"), 40);
  }
}

// Another process replaces every temporary name it sees ("~kv...": every file's where there are
// no nameless files, else the one a replace over an existing file makes for a moment) with a
// link to its own file. Nothing is written through a link, and every file reported written is a
// regular file holding exactly its data.
TEST_F(TargetDirectoryTest, ATemporarySwappedForALinkNeverBecomesAWrittenFile) {
  const ContainerRecipe recipe = Recipe(ManyFiles(60, 64 << 10));
  WriteAll(Path("c.kvs"), WriteContainerStream(recipe));
  std::ofstream(Path("attacker")) << "attacker's";
  for (const bool nameless : {true, false}) {
    for (const bool existing : {false, true}) {
      const std::string what = std::string(nameless ? "nameless" : "named") + (existing ? ", replacing" : "");
      const fs::path out = Path("out");
      fs::remove_all(out);
      fs::create_directories(out);
      if (existing) {
        for (const ContainerFile& file : recipe.files) std::ofstream(out / file.name) << "old";
      }
      std::atomic<bool> done{false};
      std::thread swapper([&] {
        while (!done) {
          std::error_code error;
          for (const auto& entry : fs::directory_iterator(out, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("~kv", 0) != 0 || fs::is_symlink(entry.path(), error)) continue;
            fs::remove(entry.path(), error);
            fs::create_symlink(Path("attacker"), entry.path(), error);
          }
        }
      });
      const testing::ToolRun run = testing::RunKovessa(
          root_, "extract " + testing::ShellQuoted(Path("c.kvs")) + " -o " + testing::ShellQuoted(out) +
                     " -k 'correct horse' --overwrite yes -j 8", "", 60,
          nameless ? "" : ShellSettings(WithoutNamelessFiles()));
      done = true;
      swapper.join();
      EXPECT_TRUE(run.status == 0 || run.status == 3) << what << ": " << run.err;
      std::istringstream reported(run.out);
      int written = 0;
      for (std::string line; std::getline(reported, line);) {
        const fs::path path = line;
        const auto stored = std::find_if(recipe.files.begin(), recipe.files.end(), [&](const ContainerFile& file) {
          return file.name == path.filename().string();
        });
        ASSERT_NE(stored, recipe.files.end()) << line;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << what << ": " << line;
        EXPECT_TRUE(ReadAll(path) == std::string(stored->data.begin(), stored->data.end())) << what << ": " << line;
        ++written;
      }
      if (nameless && !existing) {
        EXPECT_EQ(written, 60) << what;  // no temporary name to swap
      }
      EXPECT_EQ(ReadAll(Path("attacker")), "attacker's") << what;
    }
  }
}

// Where there are no nameless files, each file is written under a temporary name: a finished
// run leaves only the files, and every signal that would end the tool removes the temporaries
// and ends it with 128 + the signal.
TEST_F(TargetDirectoryTest, WithoutNamelessFilesEverySignalRemovesTheTemporaries) {
  const ContainerRecipe recipe = Recipe({{"small.txt", Text(100, 1)}, {"big.bin", Noise(48 << 20, 2)}});
  WriteAll(Path("c.kvs"), WriteContainerStream(recipe));
  const fs::path out = Path("out");
  fs::create_directories(out);
  const testing::ToolRun finished = testing::RunKovessa(
      root_, "extract -q " + testing::ShellQuoted(Path("c.kvs")) + " -o " + testing::ShellQuoted(out) + " -k 'correct horse'",
      "", 60, ShellSettings(WithoutNamelessFiles()));
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"big.bin", "small.txt"}));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                           SIGRTMIN + 1}) {
    fs::remove_all(out);
    fs::create_directories(out);
    const pid_t tool = testing::StartKovessa(Extract(Path("c.kvs"), out), "/dev/null", WithoutNamelessFiles());
    const bool named = testing::WaitUntil(tool, [&] {
      for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().filename().string().rfind("~kv", 0) == 0 && fs::exists(out / "small.txt")) return true;
      }
      return false;
    });
    EXPECT_TRUE(named) << signal;
    ::kill(tool, signal);
    EXPECT_EQ(testing::WaitForKovessa(tool, 60), 128 + signal);
    EXPECT_EQ(Entries(out), std::vector<std::string>{"small.txt"}) << signal;
  }
}

// A small tmpfs (as root): out of inodes, or of room for a compressed file's data. The same
// files are written, whole, whatever the number of threads.
TEST_F(TargetDirectoryTest, TheSameFilesAreWrittenOutOfInodesOrRoomForEveryThreadCount) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const fs::path mount = Path("mnt");
  fs::create_directories(mount);
  struct Case {
    const char* what;
    const char* options;
    std::uint16_t flags;
    std::vector<ContainerFile> files;
  };
  std::vector<ContainerFile> small;
  for (int i = 0; i < 30; ++i) small.push_back({"s" + std::to_string(100 + i) + ".txt", Text(3000, 300 + static_cast<unsigned>(i))});
  const Case cases[] = {
      {"out of inodes", "nr_inodes=16", 0, small},
      {"out of inodes, compressed", "nr_inodes=16", 0x8000, small},
      {"room for the file but not for a copy of its compressed data", "size=1060k", 0x8000,
       {{"big.txt", Text(1000 << 10, 7)}, {"after.txt", Text(100, 8)}}},
  };
  for (const Case& c : cases) {
    const ContainerRecipe recipe = Recipe(c.files, c.flags);
    WriteAll(Path("c.kvs"), WriteContainerStream(recipe));
    std::vector<std::string> firstNames;
    int firstStatus = -1;
    for (const char* threads : {"1", "8"}) {
      const std::string what = std::string(c.what) + ", -j " + threads;
      if (std::system(("mount -t tmpfs -o " + std::string(c.options) + " tmpfs " + testing::ShellQuoted(mount) +
                       " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "tmpfs cannot be mounted here";
      }
      const testing::ToolRun run = testing::RunKovessa(root_, "extract " + testing::ShellQuoted(Path("c.kvs")) + " -o " +
                                                                  testing::ShellQuoted(mount) + " -k 'correct horse' -q -j " + threads);
      const std::vector<std::string> names = Entries(mount);
      ExpectOnlyWholeFiles(mount, recipe, what);
      std::system(("umount " + testing::ShellQuoted(mount)).c_str());
      if (std::string(threads) == "1") {
        firstNames = names;
        firstStatus = run.status;
        // Out of room for a copy only, every file fits; out of inodes, some cannot be made.
        EXPECT_EQ(run.status, c.options[0] == 's' ? 0 : 3) << what << ": " << run.err;
      } else {
        EXPECT_EQ(names, firstNames) << what;
        EXPECT_EQ(run.status, firstStatus) << what << ": " << run.err;
      }
    }
  }
}

}  // namespace
}  // namespace kovessa
