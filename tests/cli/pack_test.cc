// The built tool packing new self-decrypting executables: pack -> extract round trips over sets
// of files, compression and key lengths; refused keys, names, inputs and stubs; the output
// written whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "container/integrity_record.h"
#include "executable/pe_resource_writer.h"
#include "executable/pe_resources.h"
#include "tests/cli/tool_run.h"
#include "tests/executable/executable_builder.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs the built tool as a separate process and judges it by its exit status, its words on stderr
// and the files it leaves. A test writes its inputs and a small stub into a folder of its own,
// puts a command line together from quoted paths, and in the round trips opens the packed program
// again with the tool's extract command to compare the bytes. The signal and replacement tests
// start the tool in the background and watch the files it opens, so that they act while it is at
// work. Input data come from seeded generators, so the same call gives the same bytes again.
Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// Each byte is the low eight bits of one generator step. The standard fixes this generator's
// sequence, so a test can call Noise again with the same size and seed to get the expected bytes
// instead of keeping them.
Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Compressible bytes: words from a small vocabulary.
Bytes Prose(std::size_t size, unsigned seed) {
  // The count of words here and the 8 in the remainder below must agree: a larger remainder would
  // read past the array, a smaller one would leave words unused.
  static const char* const kWords[] = {"vault ", "door ", "key ", "the ", "of ", "open\r\n", "container ", "file "};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    const std::string word = kWords[random() % 8];
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  // The loop stops at the first word that reaches the size and so may run over: for size 5, "vault
  // " gives 6 bytes and the last one is cut here.
  bytes.resize(size);
  return bytes;
}

// A file that is missing or cannot be opened gives an empty result and no error, so a test that
// expects empty contents must check separately that the file exists.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is closed on return, so a tool started afterwards sees
// all the bytes. A failed write is not reported here.
void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Command lines are given as one string, so a path with blanks or shell characters must go through
// this to stay one argument.
std::string Quoted(const fs::path& path) { return testing::ShellQuoted(path); }

// The name goes into the shell command as it is, so it must be a plain program name. Tests use
// this to leave out a check where a helper program is not installed.
bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

using testing::ToolRun;

// The image with its integrity record's bytes and the checksum zeroed: the record's salt is
// random, so two packs of the same files differ there (and in the checksum over them) alone.
Bytes WithoutRecord(Bytes image) {
  // The DOS header takes 0x40 bytes and holds the offset of the PE header at 0x3C; a shorter image
  // has no such field to read.
  if (image.size() < 0x40) return image;
  // The checksum lies 4 bytes of signature, 20 of file header and 64 of optional header past the
  // PE header: 4 + 20 + 64 = 88. With the PE header at 0x80 that is 128 + 88 = 216. Three bytes of
  // the offset are read, enough for headers below 16 MiB.
  const std::size_t checksum = (image[0x3C] | (image[0x3D] << 8) | (image[0x3E] << 16)) + 88u;
  if (checksum + 4 <= image.size()) std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(checksum), 4, 0);
  const std::string magic = "KVIR";
  // The last match is taken, since the same four bytes can turn up by chance earlier in the image.
  const auto at = std::find_end(image.begin(), image.end(), magic.begin(), magic.end());
  // With no match, or too little room after it for the fixed part, the image goes back with just
  // the checksum zeroed.
  if (at == image.end() || image.end() - at < static_cast<std::ptrdiff_t>(INTEGRITY_RECORD_FIXED_SIZE)) return image;
  // A little-endian 16-bit count that sets the length of the record: bytes 03 01 give 3 + 256 =
  // 259.
  const std::size_t count = at[22] | (at[23] << 8);
  // Cut to what is left of the image, so that a false match with a huge count cannot make the fill
  // run past the end.
  const std::size_t size = std::min<std::size_t>(IntegrityRecordSize(count), static_cast<std::size_t>(image.end() - at));
  std::fill(at, at + static_cast<std::ptrdiff_t>(size), 0);
  return image;
}

struct NamedFile {
  std::string name;  // UTF-8
  Bytes bytes;
};

// GoogleTest builds a new fixture for each test, so no files pass from one test to another. Within
// a test the root folder is shared by its runs, and what one run leaves is there for the next.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kovessa::testing::MakeUniqueTempFolder("kovessa-pack");
    stub_ = root_ / "stub.exe";
    // The stub already carries two blocks under the container's resource type, with text in them
    // that is no container, so packing with it also exercises the case of blocks that are there
    // before. The third resource has nothing to do with the container.
    const std::vector<testing::TestResource> resources = {
        {testing::Named("ZEFAFILE"), testing::Named("BLOCK0"), 0x411, Text("sample container stand-in")},
        {testing::Named("ZEFAFILE"), testing::Named("BLOCK1"), 0x411, Text("DATABLOCK")},
        {testing::Numbered(6), testing::Numbered(1), 0x411, Text("a string table")},
    };
    WriteAll(stub_, testing::BuildPe(resources, false).bytes);
  }
  // Links are removed and not followed, so a test may leave symbolic links, FIFOs and device nodes
  // in the folder.
  void TearDown() override { fs::remove_all(root_); }

  // The arguments are shell text, so anything with blanks must be quoted by the caller. The run
  // keeps its stdin, stdout and stderr as files in root_, which adds three entries to any count of
  // that folder: with stub.exe there are four before a test adds its own.
  ToolRun Kovessa(const std::string& arguments, const std::string& input = "") {
    return testing::RunKovessa(root_, arguments, input);
  }

  // Writes the files into a fresh folder and returns their paths, quoted, for the command line.
  std::string Inputs(const std::vector<NamedFile>& files, const std::string& folder = "in") {
    // An existing folder is kept with its files, and a file of the same name is overwritten. Each
    // path gets a blank in front, so the result can be joined straight to a command or to the
    // result of another call; no files give an empty string.
    fs::create_directories(root_ / folder);
    std::string arguments;
    for (const NamedFile& file : files) {
      WriteAll(root_ / folder / file.name, file.bytes);
      arguments += " " + Quoted(root_ / folder / file.name);
    }
    return arguments;
  }

  // The folder holds nothing but what the test put there (no temporary files left behind).
  void ExpectNoLeftovers(const fs::path& folder, std::size_t expected) {
    // Entries of the folder itself are counted, not what lies in its subfolders, so a subfolder
    // counts as one. The name checks look at the whole path, so the folder's own path must not
    // contain ".part" or ".lzss" either.
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      ++count;
      EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
      EXPECT_EQ(entry.path().string().find(".lzss"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(count, expected);
  }

  fs::path Path(const std::string& name) const { return root_ / name; }

  fs::path root_;
  fs::path stub_;
};

// One pack and extract case. keyLength is in bytes, so 5 stands for a 40-bit key, and it is
// independent of how long the key text is.
struct RoundTrip {
  std::string what;
  std::vector<NamedFile> files;
  bool compress;
  int keyLength;
  std::string key;
};

std::vector<RoundTrip> RoundTrips() {
  // The sizes sit on both sides of 8 here and of 256 below, next to the empty file, where a wrong
  // comparison or a missing last piece would show.
  const std::vector<NamedFile> small = {{"empty.txt", {}}, {"seven.bin", Noise(7, 1)}, {"eight.bin", Noise(8, 2)},
                                        {"nine.bin", Noise(9, 3)}};
  const std::vector<NamedFile> around256 = {{"a255.bin", Noise(255, 4)}, {"a256.txt", Prose(256, 5)},
                                            {"a257.bin", Noise(257, 6)}};
  // Both long files run a few bytes past a whole number of spans, so each ends in a short piece,
  // and a small file follows to show that the next one is still found at the right place.
  const std::vector<NamedFile> spanning = {{"noise.bin", Noise(3 * BLOCK_SPAN + 17, 7)},
                                           {"prose.txt", Prose(5 * BLOCK_SPAN + 3, 8)}, {"tail.txt", Text("tail\n")}};
  // "表" has the second byte 0x5C in code page 932, and half-width katakana are single bytes.
  const std::vector<NamedFile> japanese = {{"報告書.txt", Prose(1000, 9)}, {"表.doc", Noise(300, 10)},
                                           {"ｶﾀｶﾅ.dat", Text("kana")}};
  // The keys cover the range of lengths too: "k" is a single byte, "sixteen bytes!!!" is exactly
  // the 16 allowed, and the half-width key is 3 + 4 = 7 bytes in code page 932, the same as its
  // key length.
  return {
      {"empty only", {{"empty.txt", {}}}, true, 16, "correct horse"},
      {"small, stored", small, false, 16, "correct horse"},
      {"small, compressed", small, true, 4, "four bits each"},
      {"around 256, stored", around256, false, 5, "five bits"},
      {"around 256, compressed", around256, true, 7, "seven bits each!"},
      {"several blocks, stored", spanning, false, 16, "k"},
      {"several blocks, compressed", spanning, true, 16, "sixteen bytes!!!"},
      {"several blocks, compressed, 5", spanning, true, 5, "Key with 5"},
      {"japanese names", japanese, true, 16, "鍵の言葉"},
      {"japanese names, stored, 7", japanese, false, 7, "ｶｷﾞ key"},
  };
}

TEST_F(PackTest, PackedFilesExtractByteForByte) {
  std::vector<fs::path> stubs = {stub_};
#ifdef KOVESSA_MINGW_STUB
  // Where the build names a second stub, every trip runs with both: ten trips then make twenty
  // packs, and n goes from 1 to 20.
  stubs.push_back(KOVESSA_MINGW_STUB);
#endif
  int n = 0;
  for (const RoundTrip& trip : RoundTrips()) {
    for (const fs::path& stub : stubs) {
      SCOPED_TRACE(trip.what + " with " + stub.filename().string());
      // The increment happens here, so the output above the pack and the target folder below it
      // use the same new number and no pair meets the files of another.
      const std::string folder = "in" + std::to_string(++n);
      const fs::path output = Path("out" + std::to_string(n) + ".exe");
      // The line end is not part of the key: the 16-byte key would otherwise be 17 bytes long and
      // be refused.
      WriteAll(Path("key"), Text(trip.key + "\n"));
      const ToolRun pack = Kovessa("pack -o " + Quoted(output) + " --stub " + Quoted(stub) + " --key-file " +
                                   Quoted(Path("key")) + " --key-length " + std::to_string(trip.keyLength) +
                                   (trip.compress ? " --compress" : " --no-compress") + " --title 'Round trip'" +
                                   Inputs(trip.files, folder));
      ASSERT_EQ(pack.status, 0) << pack.err;

      // No key is given here, so the title must be readable without one.
      const ToolRun info = Kovessa("info " + Quoted(output));
      ASSERT_EQ(info.status, 0) << info.err;
      EXPECT_NE(info.out.find("Round trip"), std::string::npos) << info.out;

      const fs::path target = Path("x" + std::to_string(n));
      const ToolRun extract = Kovessa("extract " + Quoted(output) + " -o " + Quoted(target) + " -q --key-file " +
                                      Quoted(Path("key")));
      ASSERT_EQ(extract.status, 0) << extract.err;
      for (const NamedFile& file : trip.files) {
        // Needed before the comparison: ReadAll gives the same empty result for a missing file as
        // for empty.txt.
        ASSERT_TRUE(fs::exists(target / file.name)) << file.name;
        EXPECT_EQ(ReadAll(target / file.name), file.bytes) << file.name;
      }
      // The files were found one by one above; an equal count shows that nothing else was
      // extracted beside them.
      EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(target), fs::directory_iterator())),
                trip.files.size());

      // The checksum in the header must match one computed over the finished file, so it has to be
      // brought up to date after the last change to the image.
      const Bytes image = ReadAll(output);
      MemoryByteReader reader(image.data(), image.size());
      std::uint32_t stored = 0;
      std::uint32_t computed = 0;
      ASSERT_TRUE(ReadPeChecksum(reader, stored, computed));
      EXPECT_EQ(stored, computed);
    }
  }
}

TEST_F(PackTest, CompressingOnSeveralThreadsGivesTheSameContainer) {
  // More files than threads, of very different sizes, so the jobs take them in changing order.
  const std::string inputs = Inputs({{"big.txt", Prose(3 * BLOCK_SPAN + 11, 1)},
                                     {"empty.txt", {}},
                                     {"noise.bin", Noise(70000, 2)},
                                     {"small.txt", Prose(500, 3)},
                                     {"mid.txt", Prose(BLOCK_SPAN, 4)},
                                     {"tail.bin", Noise(9, 5)}});
  const std::string pack = "pack --stub " + Quoted(stub_) + " -k 'correct horse' -q";
  // Counts the entries directly in the root folder, whatever their names, so that a scratch file
  // under an unforeseen name is noticed too.
  const auto entries = [&] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_)) ++count;
    return count;
  };
  ASSERT_EQ(Kovessa(pack + " -j 1 -o " + Quoted(Path("one.exe")) + inputs).status, 0);
  // Taken after the first run, when its stdin, stdout and stderr files exist and are reused by
  // later runs. From here each run may add just its container: stub.exe, in, one.exe and the three
  // streams make 6, and 9 are expected at the end.
  const std::size_t before = entries();
  const Bytes one = WithoutRecord(ReadAll(Path("one.exe")));
  // 16 is more than the six inputs, so some threads may find no file to work on.
  for (const char* threads : {"2", "3", "16"}) {
    const std::string name = std::string("j") + threads + ".exe";
    const ToolRun run = Kovessa(pack + " -j " + threads + " -o " + Quoted(Path(name)) + inputs);
    ASSERT_EQ(run.status, 0) << threads << ": " << run.err;
    EXPECT_TRUE(WithoutRecord(ReadAll(Path(name))) == one) << threads;
  }
  ExpectNoLeftovers(root_, before + 3);  // the three more containers, no scratch files
}

// The large file has 5 * 524288 + 3 = 2621443 bytes: two full pieces and a last one of 524291. The
// small file after it shows that the joined stream ends where the next file expects it to.
TEST_F(PackTest, ALargeFileIsCompressedInPiecesOnThreadsAndExtractsWhole) {
  // Longer than a piece (1 MiB) two times over: its pieces are shared by the threads and joined
  // into one stream, the same whatever the number of threads.
  const std::vector<NamedFile> files = {{"large.txt", Prose((5u << 19) + 3, 12)}, {"after.txt", Prose(1000, 13)}};
  const std::string inputs = Inputs(files);
  const std::string pack = "pack --stub " + Quoted(stub_) + " -k 'correct horse' -q";
  ASSERT_EQ(Kovessa(pack + " -j 1 -o " + Quoted(Path("one.exe")) + inputs).status, 0);
  const ToolRun run = Kovessa(pack + " -j 4 -o " + Quoted(Path("four.exe")) + inputs);
  ASSERT_EQ(run.status, 0) << run.err;
  // Equal images show that the pieces were joined in file order and not in the order in which the
  // threads finished; the extraction below shows that the common result is also right.
  EXPECT_TRUE(WithoutRecord(ReadAll(Path("four.exe"))) == WithoutRecord(ReadAll(Path("one.exe"))));
  const ToolRun extract = Kovessa("extract " + Quoted(Path("four.exe")) + " -o " + Quoted(Path("x")) +
                                  " -q -k 'correct horse'");
  ASSERT_EQ(extract.status, 0) << extract.err;
  for (const NamedFile& file : files) EXPECT_TRUE(ReadAll(Path("x") / file.name) == file.bytes) << file.name;
}

TEST_F(PackTest, KeysAreCheckedAndTakenAsTheExtractorTakesThem) {
  const std::string inputs = Inputs({{"a.txt", Text("alpha")}});
  const std::string pack = "pack --stub " + Quoted(stub_) + " -o " + Quoted(Path("out.exe"));
  // Without a terminal a key must be given.
  ToolRun none = Kovessa(pack + inputs, "typed key\ntyped key\n");
  // The text on stdin looks like a key typed twice, yet it must not be taken, since stdin is no
  // terminal here. Exit status 2 stands for a refused request, and the message must point to the
  // option that helps.
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("--key-file"), std::string::npos) << none.err;
  struct Refused {
    std::string key;
    std::string says;
  };
  const Refused refused[] = {
      {"", "the key is empty"},
      {"seventeen bytes!!", "1 to 16"},
      {"全角で九文字の鍵です", "1 to 16"},  // 9 characters, 18 bytes
      {"emoji \xF0\x9F\x98\x80", "code page 932"},
  };
  for (const Refused& r : refused) {
    // The key goes through a file so that the bytes reach the tool exactly; the empty key becomes
    // a file with nothing but a line end.
    WriteAll(Path("key"), Text(r.key + "\n"));
    const ToolRun run = Kovessa(pack + " --key-file " + Quoted(Path("key")) + inputs);
    EXPECT_EQ(run.status, 2) << r.key;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << r.key << ": " << run.err;
    EXPECT_FALSE(fs::exists(Path("out.exe"))) << r.key;
  }
  // Given as bytes because a zero cannot be part of a command-line argument. It stands in the
  // middle, so a reader that stopped at it would see the acceptable key "a".
  WriteAll(Path("key"), {'a', 0, 'b', '\n'});
  ToolRun zero = Kovessa(pack + " --key-file " + Quoted(Path("key")) + inputs);
  EXPECT_EQ(zero.status, 2);
  EXPECT_NE(zero.err.find("zero byte"), std::string::npos) << zero.err;

  // Weak keys are packed, with a warning.
  ToolRun weak = Kovessa(pack + " -k 'short' --key-length 5" + inputs);
  // This run makes the out.exe that the extractions below open. It must come after the refusals,
  // which check that no such file exists. A key length of 5 bytes gives the 5 * 8 = 40 bits named
  // in the warning.
  EXPECT_EQ(weak.status, 0) << weak.err;
  EXPECT_NE(weak.err.find("40-bit"), std::string::npos) << weak.err;
  EXPECT_NE(weak.err.find("weak"), std::string::npos) << weak.err;
  // The extractor pads the same way: the key with trailing blanks opens it; another case does not.
  EXPECT_EQ(Kovessa("extract " + Quoted(Path("out.exe")) + " -q -o " + Quoted(Path("x1")) + " -k 'short   '").status, 0);
  EXPECT_EQ(ReadAll(Path("x1") / "a.txt"), Text("alpha"));
  // A wrong key ends with status 1, apart from the 2 of a refused command line.
  EXPECT_EQ(Kovessa("extract " + Quoted(Path("out.exe")) + " -q -o " + Quoted(Path("x2")) + " -k 'Short'").status, 1);
  for (const char* length : {"0", "17"}) {
    EXPECT_EQ(Kovessa(pack + " -k 'correct horse' --key-length " + std::string(length) + inputs).status, 2) << length;
  }
}

TEST_F(PackTest, RefusedInputsAreNamedAndNothingIsWritten) {
  struct Case {
    std::string what;
    std::vector<NamedFile> first;
    std::vector<NamedFile> second;  // in another folder, to give two files the same base name
    std::string options;
    std::string says;
  };
  std::vector<NamedFile> many;
  // One file more than the 252 allowed.
  for (int i = 0; i < 253; ++i) many.push_back({"f" + std::to_string(i), Text("x")});
  std::vector<NamedFile> longNames;
  // 252 files keep within the limit on the count, so the refusal has to come from the names. Each
  // is 4 digits, 246 times n and ".txt", 254 bytes, which gives 252 * 254 = 64008 bytes of names.
  // Starting at 1000 keeps every number at four digits.
  for (int i = 0; i < 252; ++i) {
    const std::string number = std::to_string(1000 + i);
    longNames.push_back({number + std::string(250 - number.size(), 'n') + ".txt", Text("x")});
  }
  // The case pairs go beyond ASCII, so folding a to z alone would miss two of them. Title length
  // is counted in code page 932 bytes: the English title has 35, the Japanese one has 16
  // characters of 2 bytes, 32 in all, just one over the limit.
  const std::vector<Case> cases = {
      {"same name", {{"x.txt", Text("1")}}, {{"x.txt", Text("2")}}, "", "one file of each name"},
      {"case only", {{"report.txt", Text("1")}, {"REPORT.TXT", Text("2")}}, {}, "", "upper and lower case"},
      {"full-width case", {{"ａｂ.txt", Text("1")}, {"ＡＢ.txt", Text("2")}}, {}, "", "upper and lower case"},
      {"greek case", {{"α.txt", Text("1")}, {"Α.txt", Text("2")}}, {}, "", "upper and lower case"},
      {"colon", {{"a:b.txt", Text("1")}}, {}, "", "cannot hold"},
      {"backslash", {{"a\\b.txt", Text("1")}}, {}, "", "cannot hold"},
      {"trailing dot", {{"name.", Text("1")}}, {}, "", "dot or a space"},
      {"device", {{"con.txt", Text("1")}}, {}, "", "device"},
      {"the rename list", {{"infile.DAT", Text("1")}}, {}, "", "InFile.dat into the target directory itself"},
      {"the rename program", {{"STOLNAME.exe", Text("1")}}, {}, "", "stolname.exe into the target directory"},
      {"not cp932", {{"smile \xF0\x9F\x98\x80.txt", Text("1")}}, {}, "", "code page 932 lacks"},
      {"too many", many, {}, "", "at most 252"},
      {"header too large", longNames, {}, "", "first block"},
      {"long title", {{"a.txt", Text("1")}}, {}, " --title 'a title that is far too long for it'", "at most 31"},
      {"japanese title", {{"a.txt", Text("1")}}, {}, " --title '十六文字の日本語の題名になります'", "at most 31"},
      {"bad name key", {{"a.txt", Text("1")}}, {}, " --name-key short", "16 printable"},
  };
  for (const Case& c : cases) {
    fs::remove_all(Path("in"));
    fs::remove_all(Path("in2"));
    std::string inputs = Inputs(c.first);
    // One folder cannot hold two files of the same name, so the second set goes into another; the
    // paths differ and the base names clash.
    if (!c.second.empty()) inputs += Inputs(c.second, "in2");
    const ToolRun run =
        Kovessa("pack --stub " + Quoted(stub_) + " -k 'correct horse' -o " + Quoted(Path("out.exe")) + c.options + inputs);
    EXPECT_EQ(run.status, 2) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
    EXPECT_FALSE(fs::exists(Path("out.exe"))) << c.what;
  }
  const std::string pack = "pack --stub " + Quoted(stub_) + " -k 'correct horse' -o " + Quoted(Path("out.exe"));
  ToolRun missing = Kovessa(pack + " " + Quoted(Path("no-such-file")));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
  fs::create_directories(Path("folder"));
  ToolRun folder = Kovessa(pack + " " + Quoted(Path("folder")));
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("not a regular file"), std::string::npos) << folder.err;
}

TEST_F(PackTest, UnusableStubsAreRefusedAndAnOldOutputStaysAsItWas) {
  // No --overwrite is given for the bad stubs below, so the tool has to name the trouble with the
  // stub even though an output already exists.
  WriteAll(Path("out.exe"), Text("the old output"));
  WriteAll(Path("text.exe"), Text("not a program at all"));
  const std::vector<testing::TestResource> nothing = {};
  testing::BuiltPe bare = testing::BuildPe({{testing::Numbered(6), testing::Numbered(1), 0, Text("x")}}, false);
  // Clears the address in the resource data directory. The resource bytes are still in the file,
  // but the headers no longer lead to them, which the tool must report as having no resource
  // section.
  testing::PutU32(bare.bytes, bare.resourceDataDirectory, 0);
  WriteAll(Path("bare.exe"), bare.bytes);
  struct Case {
    std::string stub;
    std::string says;
  };
  // /dev/zero never ends, so a tool that tried to read the stub whole before looking at its type
  // would not come back.
  const Case cases[] = {{"text.exe", "not a Windows PE"}, {"bare.exe", "no resource section"}, {"none.exe", "no such file"}, {"/dev/zero", "not a regular file"}};
  const std::string inputs = Inputs({{"a.txt", Text("alpha")}});
  for (const Case& c : cases) {
    const fs::path stub = c.stub[0] == '/' ? fs::path(c.stub) : Path(c.stub);
    const ToolRun run =
        Kovessa("pack --stub " + Quoted(stub) + " -k 'correct horse' -o " + Quoted(Path("out.exe")) + inputs);
    EXPECT_EQ(run.status, 2) << c.stub;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.stub << ": " << run.err;
    EXPECT_EQ(ReadAll(Path("out.exe")), Text("the old output")) << c.stub;
  }
  // An output folder that is not there: a write failure, with the system's reason.
  const ToolRun nowhere = Kovessa("pack --stub " + Quoted(stub_) + " -k 'correct horse' -o " +
                                  Quoted(Path("missing") / "out.exe") + inputs);
  // Status 3 is for a failure to write, apart from the 2 of refused arguments. The message below
  // must name the folder, not the output file.
  EXPECT_EQ(nowhere.status, 3) << nowhere.err;
  EXPECT_NE(nowhere.err.find("cannot be created in " + Path("missing").string() + ": No such file or directory"),
            std::string::npos)
      << nowhere.err;
  // stdin, stdout, stderr, stub.exe, out.exe, text.exe, bare.exe, in
  ExpectNoLeftovers(root_, 8);
  // A good run replaces the old output whole.
  const ToolRun good = Kovessa("pack --stub " + Quoted(stub_) + " -k 'correct horse' --overwrite yes -o " +
                               Quoted(Path("out.exe")) + inputs);
  EXPECT_EQ(good.status, 0) << good.err;
  // The old text begins with t and a Windows program with MZ, so the first byte tells whether the
  // file was replaced.
  EXPECT_EQ(ReadAll(Path("out.exe"))[0], 'M');
  ExpectNoLeftovers(root_, 8);
}

// Compares files by what they are and not by how their paths are spelled: a hard link has a path
// of its own but is the same file.
TEST_F(PackTest, TheOutputIsNeverAnInputOrTheStubAndNoFileIsGivenTwice) {
  const std::string a = Inputs({{"a.txt", Text("alpha")}});
  const fs::path input = Path("in") / "a.txt";
  fs::create_symlink(input, Path("link.txt"));
  fs::create_hard_link(input, Path("hard.txt"));
  // The cases that aim the output at a stub use this copy, so that stub_ stays as the reference
  // for the comparison at the end.
  fs::copy_file(stub_, Path("stub-copy.exe"));
  fs::create_symlink(Path("stub-copy.exe"), Path("stub-link.exe"));
  struct Case {
    const char* what;
    std::string arguments;
    const char* says;
  };
  const std::string key = " -k 'correct horse' ";
  // Each case has its own stub and output arguments. In "a file twice" the same path is simply
  // joined on twice, while the hard link case reaches one file by two names.
  const Case cases[] = {
      {"output is the input", "--stub " + Quoted(stub_) + key + "-o " + Quoted(input) + a, "same file as the input"},
      {"output links to the input", "--stub " + Quoted(stub_) + key + "-o " + Quoted(Path("link.txt")) + a,
       "a symbolic link"},
      {"output is a hard link of the input", "--stub " + Quoted(stub_) + key + "-o " + Quoted(Path("hard.txt")) + a,
       "same file as the input"},
      {"output is the stub", "--stub " + Quoted(Path("stub-copy.exe")) + key + "-o " + Quoted(Path("stub-copy.exe")) + a,
       "same file as the stub"},
      {"output links to the stub",
       "--stub " + Quoted(Path("stub-copy.exe")) + key + "-o " + Quoted(Path("stub-link.exe")) + a,
       "a symbolic link"},
      {"a file twice", "--stub " + Quoted(stub_) + key + "-o " + Quoted(Path("out.exe")) + a + a, "given twice"},
      {"a file and its hard link", "--stub " + Quoted(stub_) + key + "-o " + Quoted(Path("out.exe")) + a + " " +
                                  Quoted(Path("hard.txt")), "given twice"},
      {"a symbolic link as an input", "--stub " + Quoted(stub_) + key + "-o " + Quoted(Path("out.exe")) + " " +
                                  Quoted(Path("link.txt")), "a symbolic link; links are not followed"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Kovessa("pack " + c.arguments);
    EXPECT_EQ(run.status, 2) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
    // A file given twice also clashes with itself by name. The user must be told about the
    // repeated file, not about names that differ in case.
    EXPECT_EQ(run.err.find("upper and lower case"), std::string::npos) << c.what << ": " << run.err;
  }
  // The hard link and the symbolic link lead to this same file, so one comparison covers every
  // case that aimed at the input.
  EXPECT_EQ(ReadAll(input), Text("alpha"));
  EXPECT_EQ(ReadAll(Path("stub-copy.exe")), ReadAll(stub_));
  EXPECT_FALSE(fs::exists(Path("out.exe")));
}

// A run ended by a signal, the uncatchable SIGKILL too, leaves the folder as it found it: the
// old output as it was, and no scratch data (which is plain LZSS of the input) nor any part of
// the new program under any name.
TEST_F(PackTest, AKilledPackLeavesTheFolderAsItWas) {
  // 48 MiB of noise, which hardly compresses, keeps the tool busy long enough to be caught at
  // work. The returned paths are not used because the tool is started below with a list of
  // arguments and no shell text.
  Inputs({{"big.bin", Noise(48 << 20, 9)}});
  // A folder for the output alone, so that after each signal exactly one entry, the old output,
  // may be in it. The tool's own messages go to a file outside it.
  fs::create_directories(Path("out"));
  // The status is 128 plus the signal's number, as a shell reports it: 137 for SIGKILL, 143 for
  // SIGTERM, 130 for SIGINT.
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGKILL, 128 + SIGKILL}, {SIGTERM, 128 + SIGTERM}, {SIGINT, 128 + SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    WriteAll(Path("out/c.exe"), Text("the old output"));
    const pid_t child = testing::StartKovessa({"pack", "-q", "-j", "2", "-k", "correct horse", "--stub", stub_,
                                               "--overwrite", "yes", "-o", Path("out/c.exe"), Path("in/big.bin")},
                                              Path("tool-output"));
    ASSERT_GT(child, 0);
    // Mid-run: the new program and a scratch file are open in the folder.
    bool compressing = false;
    for (int i = 0; i < 20000 && !compressing; ++i) {
      // The slash at the end limits the match to files inside the folder. The loop looks up to
      // 20000 times with pauses of 500 microseconds, so it gives up after ten seconds or somewhat
      // more.
      compressing = testing::OpenFilesUnder(child, Path("out").string() + "/") >= 2;
      if (!compressing) ::usleep(500);
    }
    // EXPECT and not ASSERT: leaving the test at this point would leave the child running and its
    // files in use while the folder is being removed.
    EXPECT_TRUE(compressing);
    ::kill(child, c.signal);
    // The folder may be looked at only once the process has ended, since files without a name go
    // away when their last descriptor is closed.
    EXPECT_EQ(testing::WaitForKovessa(child, 60), c.status);
    // After SIGKILL the tool can do no cleaning up, so this holds just when the new program had
    // not yet taken the output's name.
    EXPECT_EQ(ReadAll(Path("out/c.exe")), Text("the old output"));
    ExpectNoLeftovers(Path("out"), 1);
  }
}

// The output is absent or a regular file: pack never writes into a FIFO or a device, nor through
// a link, nor replaces one of them; each is left as it was.
TEST_F(PackTest, AnOutputThatIsNoRegularFileIsRefusedAndLeftAlone) {
  const std::string inputs = Inputs({{"a.txt", Text("alpha")}});
  WriteAll(Path("target.txt"), Text("the link's target"));
  // Opening a FIFO to write normally waits for a reader, and there is none, so a tool that opened
  // the output before checking its type would hang.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink(Path("target.txt"), Path("link.exe"));
  // The link's target does not exist. Creating a file through the link would make nowhere.txt
  // appear, which is checked at the end.
  fs::create_symlink(Path("nowhere.txt"), Path("dangling.exe"));
  fs::create_directories(Path("folder.exe"));
  // A private device of its own (the null device's numbers), as root only.
  const bool device = ::mknod(Path("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Case {
    const char* name;
    const char* says;
    bool (*stillThere)(const fs::path&);
  };
  // The checks use symlink_status, which looks at the name itself; status would follow link.exe to
  // its target and could not tell that the link is still there. The folder must still be empty, so
  // nothing may have been written into it.
  const Case cases[] = {
      {"fifo", "not a regular file", [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
      {"device", "not a regular file", [](const fs::path& p) { return fs::is_character_file(fs::symlink_status(p)); }},
      {"link.exe", "a symbolic link", [](const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }},
      {"dangling.exe", "a symbolic link", [](const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }},
      {"folder.exe", "a folder", [](const fs::path& p) { return fs::is_empty(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "device" && !device) {
      std::printf("not root: the case of a device is left out\n");
      continue;
    }
    // Even --overwrite yes gives no leave to replace these: it applies to regular files.
    for (const char* overwrite : {"yes", "no"}) {
      const ToolRun run = testing::RunKovessa(root_, "pack --stub " + Quoted(stub_) + " -k 'correct horse' --overwrite " +
                                                         overwrite + " -o " + Quoted(Path(c.name)) + inputs,
                                              "", 60);
      EXPECT_EQ(run.status, 2) << overwrite << ": " << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << overwrite << ": " << run.err;
      EXPECT_TRUE(c.stillThere(Path(c.name))) << overwrite;
    }
  }
  EXPECT_EQ(ReadAll(Path("target.txt")), Text("the link's target"));
  EXPECT_FALSE(fs::exists(Path("nowhere.txt")));
  // stdin, stdout, stderr, stub.exe, in, target.txt, the five (or four) above
  ExpectNoLeftovers(root_, device ? 11 : 10);
}

// An existing output is replaced only when the user says so: --overwrite yes, or y to the
// question; with no terminal and no --overwrite it is kept, and the run says so and fails.
TEST_F(PackTest, AnExistingOutputIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string inputs = Inputs({{"a.txt", Text("alpha")}});
  // An empty "says" matches any output, so the plain "yes" case checks no message. The "no" case
  // has a y waiting on stdin to show that the option settles the matter without asking. With "ask"
  // an answer is taken from stdin though it is no terminal, and no answer counts as no.
  const struct {
    const char* what;
    std::string options;
    std::string answers;
    int status;
    bool replaced;
    const char* says;
  } cases[] = {
      {"no terminal, no option", "", "", 2, false, "exists; nothing was written (--overwrite yes replaces it)"},
      {"no", " --overwrite no", "y\n", 2, false, "exists; nothing was written"},
      {"yes", " --overwrite yes", "", 0, true, ""},
      {"ask, answered y", " --overwrite ask", "y\n", 0, true, "exists. Overwrite it? [y/N] yes"},
      {"ask, answered yes", " --overwrite ask", "yes\n", 0, true, "Overwrite it? [y/N] yes"},
      {"ask, answered n", " --overwrite ask", "n\n", 2, false, "kept the existing"},
      {"ask, no answer", " --overwrite ask", "", 2, false, "kept the existing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, because the cases that succeed have put a program in its place.
    WriteAll(Path("out.exe"), Text("the old output"));
    const ToolRun run = Kovessa("pack -q --stub " + Quoted(stub_) + " -k 'correct horse' -o " + Quoted(Path("out.exe")) +
                                    c.options + inputs,
                                c.answers);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // One comparison serves both ways: the contents must differ when a replacement is expected and
    // be the old text when it is not.
    EXPECT_EQ(ReadAll(Path("out.exe")) != Text("the old output"), c.replaced);
    // stdin, stdout, stderr, stub.exe, out.exe, in
    ExpectNoLeftovers(root_, 6);
  }
}

// Every input is opened once, before packing begins: an input whose name is given to a FIFO
// mid-run changes nothing (the run neither waits on the FIFO nor reads it), and inputs that
// are no regular file are refused at once.
TEST_F(PackTest, InputsAreReadFromWhatWasOpenedAtTheStart) {
  // 24 MiB, so that the run is likely to be still reading when the name is changed below.
  const Bytes big = Noise(24 << 20, 21);
  Inputs({{"big.bin", big}});
  // Both ways of packing are tried, since they need not read the input at the same moments.
  for (const char* compress : {"--compress", "--no-compress"}) {
    SCOPED_TRACE(compress);
    const fs::path output = Path(std::string("out") + compress + ".exe");
    const pid_t child = testing::StartKovessa({"pack", "-q", "-j", "1", compress, "-k", "correct horse", "--stub",
                                               stub_, "-o", output, Path("in/big.bin")},
                                              Path("tool-output"));
    ASSERT_GT(child, 0);
    bool opened = false;
    for (int i = 0; i < 20000 && !opened; ++i) {
      // The full path of the input is given, so the loop ends once the child holds that file open.
      // Changing the name earlier would test the refusal of a FIFO and not the use of the opened
      // file.
      opened = testing::OpenFilesUnder(child, Path("in/big.bin").string()) >= 1;
      if (!opened) ::usleep(500);
    }
    EXPECT_TRUE(opened);
    // A rename leaves the open descriptor on the same file. A tool that opened the name again
    // would now meet a FIFO with no writer and wait on it.
    fs::rename(Path("in/big.bin"), Path("in/moved.bin"));
    ASSERT_EQ(::mkfifo(Path("in/big.bin").c_str(), 0600), 0);
    EXPECT_EQ(testing::WaitForKovessa(child, 120), 0) << ReadAll(Path("tool-output")).size();
    // Puts the real file back under its name for the second round of the loop.
    fs::remove(Path("in/big.bin"));
    fs::rename(Path("in/moved.bin"), Path("in/big.bin"));
    const fs::path target = Path(std::string("x") + compress);
    ASSERT_EQ(Kovessa("extract -q " + Quoted(output) + " -o " + Quoted(target) + " -k 'correct horse'").status, 0);
    EXPECT_TRUE(ReadAll(target / "big.bin") == big);
  }
  // The other half of the rule: here the FIFO is there from the start, and the tool must refuse it
  // without waiting for a writer.
  ASSERT_EQ(::mkfifo(Path("in/fifo").c_str(), 0600), 0);
  const ToolRun fifo = testing::RunKovessa(root_, "pack --stub " + Quoted(stub_) + " -k 'correct horse' -o " +
                                                      Quoted(Path("f.exe")) + " " + Quoted(Path("in/fifo")),
                                           "", 60);
  EXPECT_EQ(fifo.status, 2) << fifo.err;
  EXPECT_NE(fifo.err.find("not a regular file (a FIFO, device or socket is not packed)"), std::string::npos) << fifo.err;
  EXPECT_FALSE(fs::exists(Path("f.exe")));
}

// Where the file system has no nameless files (O_TMPFILE taken away by a preloaded library), the
// program is written under a unique temporary name beside the output and the scratch files are
// removed as soon as they are made: a finished run leaves only the output, a replaced output is
// replaced whole, a refused one stays, and SIGTERM mid-run removes the temporary.
TEST_F(PackTest, WithoutNamelessFilesNoTemporaryNameOutlivesTheRun) {
  const std::string shim = std::string("LD_PRELOAD=") + KOVESSA_NO_TMPFILE_SHIM;
  // The address sanitizer stops a program when another library is loaded before its runtime, as
  // happens with LD_PRELOAD, so that check is turned off. Options already set are kept in front,
  // parted by a colon: "a=1" becomes "a=1:verify_asan_link_order=0". Without a sanitizer the
  // variable has no effect.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string asan = std::string("ASAN_OPTIONS=") + (sanitizer ? std::string(sanitizer) + ":" : "") +
                           "verify_asan_link_order=0";
  // Shell text put before the command, so the variables reach just the runs that are given it; the
  // extraction below runs without the library.
  const std::string preload = "export " + Quoted(shim) + " " + Quoted(asan) + "; ";
  const Bytes data = Prose(3 * BLOCK_SPAN, 31);
  const std::string inputs = Inputs({{"a.txt", data}});
  fs::create_directories(Path("out"));
  const std::string pack = "pack -q --stub " + Quoted(stub_) + " -k 'correct horse' -o " + Quoted(Path("out/c.exe"));
  const struct {
    const char* what;
    bool existing;
    std::string options;
    int status;
    bool replaced;
  } cases[] = {
      {"a new output", false, "", 0, true},
      {"--overwrite yes", true, " --overwrite yes", 0, true},
      {"--overwrite no", true, " --overwrite no", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without an output, whatever the one before left; removing a file that is
    // not there is no error.
    fs::remove(Path("out/c.exe"));
    if (c.existing) WriteAll(Path("out/c.exe"), Text("the old output"));
    const ToolRun run = testing::RunKovessa(root_, pack + c.options + inputs, "", 60, preload);
    EXPECT_EQ(run.status, c.status) << run.err;
    ExpectNoLeftovers(Path("out"), 1);
    if (!c.replaced) {
      EXPECT_EQ(ReadAll(Path("out/c.exe")), Text("the old output"));
      continue;
    }
    // Removes what the earlier case extracted, so that the bytes compared below come from this
    // output.
    fs::remove_all(Path("x"));
    ASSERT_EQ(Kovessa("extract -q " + Quoted(Path("out/c.exe")) + " -o " + Quoted(Path("x")) + " -k 'correct horse'").status, 0);
    EXPECT_TRUE(ReadAll(Path("x/a.txt")) == data);
  }

  Inputs({{"big.bin", Noise(48 << 20, 32)}}, "large");
  WriteAll(Path("out/c.exe"), Text("the old output"));
  // Started without a shell, so the two settings are passed as they are, with no quotes and no
  // export.
  const pid_t child = testing::StartKovessa({"pack", "-q", "-j", "2", "-k", "correct horse", "--stub", stub_,
                                             "--overwrite", "yes", "-o", Path("out/c.exe"), Path("large/big.bin")},
                                            Path("tool-output"), {shim, asan});
  ASSERT_GT(child, 0);
  // The temporary name shows that the road without nameless files is taken.
  const auto temporaryThere = [&] {
    // The dot on both sides of "part" matches a temporary name with something after it, not a name
    // that merely ends in ".part".
    for (const auto& entry : fs::directory_iterator(Path("out")))
      if (entry.path().filename().string().find(".part.") != std::string::npos) return true;
    return false;
  };
  bool seen = false;
  for (int i = 0; i < 20000 && !seen; ++i) {
    seen = temporaryThere();
    if (!seen) ::usleep(500);
  }
  // If this fails, the library had no effect or the run was over too soon, and the checks after it
  // would say nothing about named temporaries.
  EXPECT_TRUE(seen);
  ::kill(child, SIGTERM);
  // Unlike SIGKILL, SIGTERM can be caught, which gives the tool the chance to remove the temporary
  // by its name. The status must still be 128 + 15 = 143, so the cleaning up may not hide the
  // signal.
  EXPECT_EQ(testing::WaitForKovessa(child, 60), 128 + SIGTERM);
  EXPECT_EQ(ReadAll(Path("out/c.exe")), Text("the old output"));
  ExpectNoLeftovers(Path("out"), 1);
}

// Uses a packed program as the stub of a second pack. With the same input and no compression both
// containers need the same room, so equal sizes show that the old blocks were replaced and not
// kept beside the new ones.
TEST_F(PackTest, PackedOutputCanBePackedAgainWithoutGrowing) {
  const std::string inputs = Inputs({{"big.bin", Noise(2 * BLOCK_SPAN, 11)}});
  fs::path stub = stub_;
#ifdef KOVESSA_MINGW_STUB
  // Where the build names a real Windows program, it takes the place of the small built stub.
  stub = KOVESSA_MINGW_STUB;
#endif
  ASSERT_EQ(Kovessa("pack -q --no-compress --stub " + Quoted(stub) + " -k 'one key' -o " + Quoted(Path("one.exe")) + inputs).status, 0);
  // The second key differs from the first, so the extraction below can succeed only on the new
  // container.
  ASSERT_EQ(Kovessa("pack -q --no-compress --stub " + Quoted(Path("one.exe")) + " -k 'two key' -o " + Quoted(Path("two.exe")) + inputs).status, 0);
  EXPECT_EQ(fs::file_size(Path("two.exe")), fs::file_size(Path("one.exe")));
  ASSERT_EQ(Kovessa("extract -q " + Quoted(Path("two.exe")) + " -o " + Quoted(Path("x")) + " -k 'two key'").status, 0);
  EXPECT_EQ(ReadAll(Path("x") / "big.bin"), Noise(2 * BLOCK_SPAN, 11));
  // An independent reader must also accept the section headers; without that program installed the
  // check is passed over.
  if (HaveTool("i686-w64-mingw32-objdump")) {
    EXPECT_EQ(std::system(("i686-w64-mingw32-objdump -h " + Quoted(Path("two.exe")) + " >/dev/null 2>&1").c_str()), 0);
  }
}

TEST_F(PackTest, TheBuiltInStubIsUsedWhenTheToolCarriesOne) {
  const std::string inputs = Inputs({{"a.txt", Text("alpha")}});
  const ToolRun run = Kovessa("pack -k 'correct horse' -o " + Quoted(Path("out.exe")) + inputs);
  // A tool without a stub of its own is allowed, but it must refuse with status 2 and name the
  // option that supplies one. Any other failure is caught here before the test is skipped.
  if (run.status != 0) {
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--stub"), std::string::npos) << run.err;
    GTEST_SKIP() << "this kovessa carries no stub";
  }
  ASSERT_EQ(Kovessa("extract -q " + Quoted(Path("out.exe")) + " -o " + Quoted(Path("x")) + " -k 'correct horse'").status, 0);
  EXPECT_EQ(ReadAll(Path("x") / "a.txt"), Text("alpha"));
  // The Windows program's other resources are still there.
  const Bytes image = ReadAll(Path("out.exe"));
  MemoryByteReader reader(image.data(), image.size());
  PeImage pe;
  ASSERT_EQ(ReadPeImage(reader, pe), PeHeaderStatus::Ok);
  std::vector<ResourceEntry> entries;
  ASSERT_EQ(ListPeResources(reader, pe, entries), ResourceStatus::Ok);
  // Type 6 is the string table, which packing does not make, so finding one shows that the stub's
  // own resources came through. It stays false when the list is empty.
  bool strings = false;
  for (const ResourceEntry& entry : entries) strings = strings || ResourceIdMatches(entry.type, "#6");
  EXPECT_TRUE(strings);
  if (HaveTool("i686-w64-mingw32-objdump")) {
    EXPECT_EQ(std::system(("i686-w64-mingw32-objdump -p " + Quoted(Path("out.exe")) + " >/dev/null 2>&1").c_str()), 0);
  }
}

}  // namespace
}  // namespace kovessa
