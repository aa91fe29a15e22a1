/*
 * Checks that buffered reading and writing keep the bytes intact while making few calls on the
 * file below. Each test opens a file in a TestFileSystem, wraps it in a FileReader or FileWriter
 * with a chosen buffer size, and then compares the contents and the logged call sizes. Injected
 * write failures show when an error comes to light: at a later Write or not until Close. The
 * wrapped file has to outlive its reader or writer.
 */
#include "container/file_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test_file_system.h"

namespace kovessa {
namespace {

// Makes test bytes whose order matters: 131 is odd, so the values run through all 256 bytes before
// repeating, starting 7, 138, 13. Lost, doubled or shifted bytes therefore show up in a
// comparison.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  }
  return bytes;
}

// The counts of the seam calls of one kind ("read" or "write") on `path`.
std::vector<std::size_t> SeamCalls(const TestFileSystem& fs, const std::string& kind, const std::string& path) {
  std::vector<std::size_t> counts;
  // The blank after the path keeps a longer path with the same beginning from matching. The search
  // below is pinned to position 0, which makes it a starts-with test.
  std::string prefix = kind + " " + path + " ";
  for (const auto& entry : fs.Log()) {
    if (entry.rfind(prefix, 0) == 0) {
      counts.push_back(std::stoul(entry.substr(prefix.size())));
    }
  }
  return counts;
}

TEST(FileReader, ReadsInRunsOfAnySizeAcrossTheBuffer) {
  const std::string data = Pattern(1000);
  // The runs lie below, at and above the 64-byte buffer, and 2000 exceeds the whole file. 999
  // leaves one byte for a second read.
  for (std::size_t run : {1u, 3u, 7u, 64u, 100u, 999u, 2000u}) {
    TestFileSystem fs;
    fs.AddFile("C:\\in", data);
    auto file = fs.Open("C:\\in", FileMode::Read);
    FileReader reader(*file, 64);
    std::string seen;
    std::vector<std::uint8_t> chunk(run);
    std::size_t got;
    // A run that divides 1000, such as 100, ends with a read of 0. Others end on a short read: 7
    // goes in 142 times and leaves 6.
    while ((got = reader.Read(chunk.data(), run)) > 0) {
      seen.append(reinterpret_cast<const char*>(chunk.data()), got);
      if (got < run) {
        break;
      }
    }
    EXPECT_EQ(seen, data) << "run " << run;
    EXPECT_EQ(reader.Read(chunk.data(), run), 0u);
    // Small runs are served from the buffer: the seam sees whole buffers, never single bytes.
    if (run < 64) {
      std::vector<std::size_t> calls = SeamCalls(fs, "read", "C:\\in");
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.front(), 64u) << "run " << run;
      // The bound is 17 calls: 15 full buffers, one for the last 40 bytes, and one that finds the
      // end.
      EXPECT_LE(calls.size(), 1000u / 64 + 2) << "run " << run;
    }
  }
}

TEST(FileWriter, CollectsSmallWritesIntoWholeBuffers) {
  TestFileSystem fs;
  auto file = fs.Open("C:\\out", FileMode::CreateWrite);
  FileWriter writer(*file, 1024);
  // 2321 bytes: nine pieces of 256 and a last one of 17, so the final write is a partial one.
  const std::string data = Pattern(256 * 9 + 17);
  for (std::size_t at = 0; at < data.size(); at += 256) {
    std::size_t count = std::min<std::size_t>(256, data.size() - at);
    ASSERT_EQ(writer.Write(reinterpret_cast<const std::uint8_t*>(data.data() + at), count), 1);
  }
  EXPECT_EQ(writer.Close(), 1);
  EXPECT_EQ(fs.Contents("C:\\out"), data);
  // Four pieces fill the buffer exactly, twice over. The 256 + 17 bytes left go out at Close.
  EXPECT_EQ(SeamCalls(fs, "write", "C:\\out"), (std::vector<std::size_t>{1024, 1024, 273}));
}

TEST(FileWriter, LargeWritesGoStraightThrough) {
  TestFileSystem fs;
  auto file = fs.Open("C:\\out", FileMode::CreateWrite);
  FileWriter writer(*file, 100);
  const std::string data = Pattern(1000);
  writer.Write(reinterpret_cast<const std::uint8_t*>(data.data()), 10);
  writer.Write(reinterpret_cast<const std::uint8_t*>(data.data() + 10), 990);
  EXPECT_EQ(writer.Close(), 1);
  EXPECT_EQ(fs.Contents("C:\\out"), data);
  // The 10 buffered bytes must go first to keep the order. The 990 that follow exceed the buffer
  // and go down in one call, not cut into pieces of 100.
  EXPECT_EQ(SeamCalls(fs, "write", "C:\\out"), (std::vector<std::size_t>{10, 990}));
}

TEST(FileWriter, ShortWriteFailsTheStream) {
  TestFileSystem fs;
  auto file = fs.Open("C:\\out", FileMode::CreateWrite);
  FileWriter writer(*file, 100);
  fs.FailWrite(2, false, 30);  // the second seam write takes only 30 bytes
  const std::string data = Pattern(180);
  auto bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  EXPECT_EQ(writer.Write(bytes, 60), 1);
  EXPECT_EQ(writer.Write(bytes + 60, 60), 1);    // hands the first 60 bytes over in full
  EXPECT_EQ(writer.Write(bytes + 120, 60), 0);   // hands the next 60 over: only 30 taken
  // A single byte would fit in the buffer, yet it is refused: once a hand-over falls short the
  // writer stays failed, and Close says so too.
  EXPECT_EQ(writer.Write(bytes, 1), 0);
  EXPECT_EQ(writer.Close(), 0);
  // 60 bytes from the first hand-over and 30 from the second; nothing is added after the failure.
  EXPECT_EQ(fs.Contents("C:\\out"), data.substr(0, 90));
}

TEST(FileWriter, ShortWriteAtCloseIsReported) {
  TestFileSystem fs;
  auto file = fs.Open("C:\\out", FileMode::CreateWrite);
  FileWriter writer(*file);
  fs.FailWrite(1);
  // Three bytes stay in the buffer, so Write succeeds before the file has seen them. The result of
  // Close must be checked to learn of the failure.
  EXPECT_EQ(writer.Write(reinterpret_cast<const std::uint8_t*>("abc"), 3), 1);
  EXPECT_EQ(writer.Close(), 0);
}

TEST(FileWriter, DestructionHandsOverWhatIsBuffered) {
  TestFileSystem fs;
  auto file = fs.Open("C:\\out", FileMode::CreateWrite);
  {
    // The inner block ends the writer before the contents are read. A destructor returns nothing,
    // so a failure at this point could not be reported as Close reports it.
    FileWriter writer(*file);
    writer.Write(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  }
  EXPECT_EQ(fs.Contents("C:\\out"), "abc");
}

}  // namespace
}  // namespace kovessa
