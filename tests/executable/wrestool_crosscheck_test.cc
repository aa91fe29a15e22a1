// Cross-checks the PE and NE resource parsers against wrestool (icoutils), an independent
// reader of Windows resources: for every resource, the same place, size and bytes. On images of
// the test builder, on DLLs that the MinGW binutils make from a resource script, and on PE files
// found on this machine. Skips where wrestool (or binutils) is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "executable_builder.h"
#include "executable/ne_resources.h"
#include "executable/pe_resources.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

using testing::BuildNe;
using testing::BuildPe;
using testing::Named;
using testing::Numbered;
using testing::PatternBytes;
using testing::TestResource;

// The shell's exit status carries the answer: command -v gives zero when it finds the name, and
// system hands that back. The name goes into the command without quotes, so it must be a plain
// word.
bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// Single quotes keep the shell from reading spaces, $ or backslashes in the text. A single quote
// inside it has to close the string, add an escaped quote and open the string again: a'b becomes
// 'a'\''b'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Standard output of a shell command; nothing when it fails.
std::optional<std::vector<std::uint8_t>> RunCommand(const std::string& command) {
  // The command's error output is dropped, so what comes back holds standard output alone.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[65536];
  // Reads until a count of 0, so output larger than the buffer is gathered over several rounds.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.insert(out.end(), buffer, buffer + got);
  // pclose waits for the command and gives its exit status. A nonzero status discards the output
  // already read, so a caller gets no partial result. A command that succeeds without printing
  // still gives a value, an empty vector.
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// A path that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is flushed and closed on return, so a tool started afterwards sees the whole file.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// True for text of the characters 0x20 to 0x7E without a single quote, and for empty text.
// CrossCheck uses it to pick the ids it can hand to wrestool on a command line. The cast to
// unsigned keeps bytes from 0x80 up from comparing as negative numbers.
bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E || c == '\'') return false;
  }
  return true;
}

// wrestool's form of an id: "+" for a string, "-" for a number.
std::string WrestoolId(const ResourceId& id) { return id.numeric ? "-" + std::to_string(id.number) : "+" + id.text; }

// The outcome of parsing one image in either format. The PE headers are kept because
// WrestoolListing needs them to turn image addresses into file offsets; for an NE image they mean
// nothing, and ne says so.
struct Parsed {
  bool ne = false;
  PeImage pe;
  ResourceStatus status = ResourceStatus::Damaged;
  std::vector<ResourceEntry> entries;
};

// Tries the PE headers first and the NE headers when those are not accepted. Nothing is returned
// when neither fits; trouble in the resources themselves is reported through status, with the
// headers still recognised.
std::optional<Parsed> Parse(const std::vector<std::uint8_t>& bytes) {
  MemoryByteReader reader(bytes.data(), bytes.size());
  Parsed parsed;
  NeImage ne;
  if (ReadPeImage(reader, parsed.pe) == PeHeaderStatus::Ok) {
    parsed.status = ListPeResources(reader, parsed.pe, parsed.entries);
  } else if (ReadNeImage(reader, ne) == NeHeaderStatus::Ok) {
    parsed.ne = true;
    parsed.status = ListNeResources(reader, ne, parsed.entries);
  } else {
    return std::nullopt;
  }
  return parsed;
}

// Type (as wrestool prints it), language, file offset, size: wrestool's listing without the
// names, which it prints wrongly for string names. For PE files it prints image addresses,
// mapped here to file offsets.
using Placed = std::tuple<std::string, int, std::uint64_t, std::uint64_t>;

// A multiset ignores the order in which the two readers walk the resources, yet still counts
// duplicates. When wrestool fails, the set is empty, which the comparison in CrossCheck reports
// for an image that has resources.
std::multiset<Placed> WrestoolListing(const std::string& path, const Parsed& parsed, std::uint64_t fileSize) {
  std::multiset<Placed> listed;
  const std::optional<std::vector<std::uint8_t>> out = RunCommand("wrestool -l " + Quote(path));
  if (!out) return listed;
  // Lines like: --type='ZEFAFILE' --name='BLOCK0' --language=1033 [offset=0x3100 size=1000]
  const std::string text(out->begin(), out->end());
  // Gives the text between the key and the next space or closing bracket. In the sample line
  // above, "offset=0x" gives 3100 and "size=" gives 1000, the bracket left off. Without a space or
  // bracket the value runs to the end of the line.
  auto field = [](const std::string& line, const std::string& key) -> std::optional<std::string> {
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + key.size();
    return line.substr(start, line.find_first_of(" ]", start) - start);
  };
  for (std::size_t start = 0; start < text.size();) {
    // The last line may lack a newline; it then ends where the text ends, and the next start lies
    // past the end and stops the loop.
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::optional<std::string> type = field(line, "--type=");
    const std::optional<std::string> language = field(line, "--language=");
    const std::optional<std::string> offsetText = field(line, "offset=0x");
    const std::optional<std::string> sizeText = field(line, "size=");
    // A line without a type, an offset or a size describes no placed resource and is passed over.
    // A missing language is accepted.
    if (!type || !offsetText || !sizeText) continue;
    // String types are printed in quotes, while CrossCheck builds its side from the bare text, so
    // the quotes must go before the comparison.
    if (type->size() >= 2 && type->front() == '\'' && type->back() == '\'') *type = type->substr(1, type->size() - 2);
    std::uint64_t offset = std::stoull(*offsetText, nullptr, 16);
    const std::uint64_t size = std::stoull(*sizeText);
    // The address is replaced in place by its file offset. One that cannot be mapped becomes the
    // largest 64-bit value instead of being dropped, so it shows up as a mismatch.
    if (!parsed.ne && !PeRvaToFileOffset(parsed.pe, fileSize, offset, size, offset)) offset = ~0ull;
    // A line without a language gets -1, the value CrossCheck gives its own NE entries.
    listed.emplace(*type, language ? std::stoi(*language) : -1, offset, size);
  }
  return listed;
}

// Compares every resource (at most `limit`) with wrestool; returns the number compared.
std::size_t CrossCheck(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t limit = 1000) {
  // The checks here are EXPECT and not ASSERT because GoogleTest's ASSERT macros need a function
  // that returns void. That is why an explicit return follows for an image that does not parse.
  const std::optional<Parsed> parsed = Parse(bytes);
  EXPECT_TRUE(parsed.has_value()) << path;
  if (!parsed) return 0;
  EXPECT_EQ(parsed->status, ResourceStatus::Ok) << path;

  // The whole listing is compared first, whatever the limit, so even resources whose bytes are not
  // extracted below have their type, place and size checked.
  std::multiset<Placed> ours;
  for (const ResourceEntry& entry : parsed->entries) {
    ours.emplace(entry.type.numeric ? std::to_string(entry.type.number) : entry.type.text,
                 parsed->ne ? -1 : entry.language, entry.location.offset, entry.location.size);
  }
  EXPECT_EQ(ours, WrestoolListing(path, *parsed, bytes.size())) << path;

  std::size_t compared = 0;
  for (const ResourceEntry& entry : parsed->entries) {
    // The limit counts finished comparisons, so entries passed over below do not use it up.
    if (compared == limit) break;
    // Ids that do not pass as plain text are left out of the extraction and of the count. A caller
    // that expects an exact count therefore notices when one was passed over.
    if (!IsAscii(entry.type.text) || !IsAscii(entry.name.text)) continue;
    std::string command = "wrestool -x --raw --type=" + Quote(WrestoolId(entry.type)) +
                          " --name=" + Quote(WrestoolId(entry.name));
    // One type and name can exist in several languages, as BLOCK2 does in the builder's images.
    // Without the language the command would not single out one of them.
    if (!parsed->ne) command += " --language=" + std::to_string(entry.language);
    const std::optional<std::vector<std::uint8_t>> extracted = RunCommand(command + " " + Quote(path));
    EXPECT_TRUE(extracted.has_value()) << command;
    if (!extracted) continue;
    // The location is an offset and a size in the file, so the expected bytes are cut straight
    // from the image that was parsed.
    const std::vector<std::uint8_t> ourBytes(bytes.begin() + static_cast<std::ptrdiff_t>(entry.location.offset),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(entry.location.offset +
                                                                                         entry.location.size));
    EXPECT_EQ(*extracted, ourBytes) << command << " " << path;
    ++compared;
  }
  return compared;
}

// Gives each test a folder of its own and skips it when wrestool is absent.
class WrestoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before the folder is made. GoogleTest still calls TearDown, which
    // therefore has to cope with an empty path.
    if (!HaveTool("wrestool")) GTEST_SKIP() << "wrestool (icoutils) is not installed";
    dir_ = kovessa::testing::MakeUniqueTempFolder("kovessa-wrestool");
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

// Covers string and number ids for both type and name, one name under two types, and one name in
// two languages. The two BLOCK2 entries differ in size, 128 and 129 bytes, and in pattern, so
// taking one for the other is noticed.
std::vector<TestResource> BuilderResources() {
  return {
      {Named("ZEFAFILE"), Named("BLOCK0"), 1033, PatternBytes(768, 1)},
      {Named("ZEFAFILE"), Named("BLOCK1"), 1033, PatternBytes(65280, 2)},
      {Named("ZEFAFILE"), Named("BLOCK2"), 1041, PatternBytes(128, 3)},
      {Named("ZEFAFILE"), Named("BLOCK2"), 1031, PatternBytes(129, 4)},
      {Named("ZEFAFILE"), Numbered(5), 1033, PatternBytes(5, 5)},
      {Named("EXEFILE"), Named("RENAME"), 1033, PatternBytes(3000, 6)},
      {Numbered(10), Named("BLOCK0"), 1033, PatternBytes(17, 7)},
      {Numbered(16), Numbered(1), 1033, PatternBytes(300, 8)},
  };
}

TEST_F(WrestoolTest, AgreesOnBuilderImages) {
  const std::vector<TestResource> resources = BuilderResources();
  std::vector<TestResource> neResources = resources;  // NE resources have no language
  // Index 3 is the second BLOCK2. Without languages it would have the same type and name as the
  // one before it, and an extraction could not tell them apart.
  neResources.erase(neResources.begin() + 3);
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> images = {
      {"pe32.exe", BuildPe(resources, false).bytes},
      {"pe32plus.exe", BuildPe(resources, true).bytes},
      {"ne-shift4.exe", BuildNe(neResources, 4).bytes},
      {"ne-shift9.exe", BuildNe(neResources, 9).bytes},
  };
  for (const auto& [name, bytes] : images) {
    const std::filesystem::path path = dir_ / name;
    WriteFile(path, bytes);
    // A name that starts with "ne" marks an NE image, with 7 resources; the PE images have 8. The
    // exact count shows that no entry was passed over.
    EXPECT_EQ(CrossCheck(path.string(), bytes), name.rfind("ne", 0) == 0 ? neResources.size() : resources.size())
        << name;
  }
}

TEST_F(WrestoolTest, AgreesOnDllsThatBinutilsMake) {
  std::vector<std::string> machines;
  for (const std::string machine : {"i686", "x86_64"}) {
    // A machine counts only when both its resource compiler and its linker are there, since the
    // test needs the two in turn.
    if (HaveTool(machine + "-w64-mingw32-windres") && HaveTool(machine + "-w64-mingw32-ld")) machines.push_back(machine);
  }
  if (machines.empty()) GTEST_SKIP() << "the MinGW binutils (windres, ld) are not installed";
  const std::vector<std::uint8_t> block0 = PatternBytes(65280, 1);
  const std::vector<std::uint8_t> block1 = PatternBytes(333, 2);
  WriteFile(dir_ / "b0.bin", block0);
  WriteFile(dir_ / "b1.bin", block1);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before windres reads it.
  std::ofstream(dir_ / "blocks.rc") << "BLOCK0 ZEFAFILE \"b0.bin\"\n"
                                       "LANGUAGE 7, 1\n"
                                       "BLOCK1 ZEFAFILE \"b1.bin\"\n"
                                       "BLOCK1 OTHER \"b0.bin\"\n"
                                       "7 RCDATA \"b1.bin\"\n"
                                       "STRINGTABLE { 1, \"one\" }\n";
  for (const std::string& machine : machines) {
    SCOPED_TRACE(machine);
    const std::string object = (dir_ / (machine + ".o")).string();
    const std::string dll = (dir_ / (machine + ".dll")).string();
    // The script names its data files without a folder, so windres has to run inside the test's
    // folder. The script has no directives, so cat can take the place of the C preprocessor.
    ASSERT_TRUE(RunCommand("cd " + Quote(dir_.string()) + " && " + machine +
                    "-w64-mingw32-windres --preprocessor=cat blocks.rc -O coff -o " + Quote(object)));
    // The DLL holds resources and no code, so the entry point is given as 0.
    ASSERT_TRUE(RunCommand(machine + "-w64-mingw32-ld --dll -e 0 -o " + Quote(dll) + " " + Quote(object)));
    const std::vector<std::uint8_t> bytes = ReadFile(dll);
    // Four resources are named in the script, and the string table adds one block, which makes
    // five.
    EXPECT_EQ(CrossCheck(dll, bytes), 5u);

    MemoryByteReader reader(bytes.data(), bytes.size());
    PeImage image;
    ASSERT_EQ(ReadPeImage(reader, image), PeHeaderStatus::Ok);
    EXPECT_EQ(image.pe32Plus, machine == "x86_64");
    // Looks up the two blocks by type and name, without a language, and compares them with the
    // bytes the script was given. This check does not depend on wrestool.
    for (const auto& [name, expected] : std::vector<std::pair<const char*, const std::vector<std::uint8_t>*>>{
             {"BLOCK0", &block0}, {"BLOCK1", &block1}}) {
      ResourceLocation location;
      ASSERT_EQ(FindPeResource(reader, image, "ZEFAFILE", name, location), ResourceStatus::Ok) << name;
      EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(location.offset),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(location.offset + location.size)),
                *expected)
          << name;
    }
  }
}

// PE files that the system's packages ship: MinGW runtime DLLs, Wine's programs, Python's
// launchers, and any named in KOVESSA_PE_SAMPLES (files or folders, separated by ':').
std::vector<std::filesystem::path> MachinePeFiles(std::size_t limit) {
  std::vector<std::string> roots = {"/usr/i686-w64-mingw32/lib", "/usr/x86_64-w64-mingw32/lib",
                                    "/usr/lib/gcc/i686-w64-mingw32", "/usr/lib/gcc/x86_64-w64-mingw32",
                                    "/usr/lib/wine", "/usr/lib/x86_64-linux-gnu/wine", "/usr/lib/i386-linux-gnu/wine",
                                    "/usr/lib/perf-core/tests", "/usr/lib/python3/dist-packages/setuptools",
                                    "/usr/lib/python3/dist-packages/pip/_vendor/distlib"};
  if (const char* extra = std::getenv("KOVESSA_PE_SAMPLES")) {
    std::string list = extra;
    // Empty parts are passed over: "a::b" gives a and b. The last part has no ':' after it, so its
    // end is held to the length of the list, and the next start then passes that length and ends
    // the loop.
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t end = std::min(list.find(':', start), list.size());
      if (end > start) roots.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  std::vector<std::filesystem::path> files;
  for (const std::string& root : roots) {
    // With an error code the filesystem calls report a missing or unreadable root here instead of
    // throwing, so the search goes on with the next root.
    std::error_code error;
    auto consider = [&](const std::filesystem::path& path) {
      std::string extension = path.extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if ((extension == ".exe" || extension == ".dll") && files.size() < limit) files.push_back(path);
    };
    // A root that is itself a file is taken whatever its extension.
    if (std::filesystem::is_regular_file(root, error)) {
      files.push_back(root);
      continue;
    }
    if (!std::filesystem::is_directory(root, error)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      // Entries directly in the root have depth 0. A folder at depth 4 is still entered and one at
      // depth 5 is not, so files down to depth 5 are considered.
      if (it.depth() > 4) it.disable_recursion_pending();
      if (it->is_regular_file(error)) consider(it->path());
    }
  }
  return files;
}

TEST_F(WrestoolTest, AgreesOnPeFilesOfThisMachine) {
  // A spread of the PE files found: of every file with resources, the first few resources.
  const std::vector<std::filesystem::path> candidates = MachinePeFiles(5000);
  // Spreads the picks over the whole list: 5000 candidates give a step of 33, 300 give 2, and
  // fewer than 300 give 1. The lower bound of 1 keeps the loop moving when the division gives 0.
  const std::size_t step = std::max<std::size_t>(1, candidates.size() / 150);
  std::vector<std::filesystem::path> chosen;
  for (std::size_t i = 0; i < candidates.size() && chosen.size() < 16; i += step) {
    FileByteReader reader(candidates[i].string());
    PeImage image;
    std::vector<ResourceEntry> entries;
    // CrossCheck expects the parse to succeed, so only files whose resources list without error,
    // and that have some, are chosen.
    if (reader.IsOpen() && ReadPeImage(reader, image) == PeHeaderStatus::Ok &&
        ListPeResources(reader, image, entries) == ResourceStatus::Ok && !entries.empty()) {
      chosen.push_back(candidates[i]);
    }
  }
  if (chosen.empty()) GTEST_SKIP() << "no PE file with resources found on this machine";
  std::size_t compared = 0;
  // At most 12 extractions for each of at most 16 files bounds the wrestool runs, while the
  // listings are still compared whole.
  for (const std::filesystem::path& file : chosen) compared += CrossCheck(file.string(), ReadFile(file), 12);
  std::printf("[ wrestool ] %zu of %zu PE files found: %zu resources compared\n", chosen.size(), candidates.size(),
              compared);
}

}  // namespace
}  // namespace kovessa
