#include "creator/container_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "container/session.h"
#include "container/wipe_bytes.h"
#include "creator/integrity_record_writer.h"
#include "platform/memory_block_source.h"
#include "platform/openssl_integrity.h"
#include "platform/pack_files.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A large file is compressed in pieces, each read apart; a file that changes between the reads
// of two pieces would give a stream that decodes to neither its old nor its new bytes, so it is
// refused, as the file's own fault.
TEST(ContainerPackerTest, AFileChangedBetweenItsPiecesIsRefused) {
  const struct {
    const char* what;
    std::size_t newSize;
  } cases[] = {{"other bytes, the same size", 3u << 20}, {"shorter, cut in the second piece", (3u << 19) + 7}};
  for (const auto& c : cases) {
    testing::UniqueTempFolder folder("packer");
    const std::filesystem::path input = folder.path() / "big.bin";
    WriteFile(input, Noise(3u << 20, 1));
    PackSettings settings;
    settings.key = "correct horse";
    ContainerPacker packer;
    std::string message;
    InputProblem problem = InputProblem::None;
    std::shared_ptr<PackInput> opened = OpenPackInput(input.string(), problem, message);
    ASSERT_TRUE(opened) << message;
    std::unique_ptr<PackScratch> scratch = CreatePackScratch(folder.path().string(), message);
    ASSERT_TRUE(scratch) << message;
    ASSERT_TRUE(packer.Check(settings, {{"big.bin", input.string(), opened}}, message)) << message;
    bool rewritten = false;
    // Called as the bytes are read; once the first piece is read, the file is written anew.
    const PackProgress progress = [&](std::uint64_t done, std::uint64_t) {
      if (!rewritten && done >= (1u << 20)) {
        WriteFile(input, Noise(c.newSize, 2));
        rewritten = true;
      }
    };
    bool inputFailed = false;
    EXPECT_FALSE(packer.Prepare(*scratch, message, inputFailed, progress)) << c.what;
    EXPECT_TRUE(rewritten) << c.what;
    EXPECT_TRUE(inputFailed) << c.what;
    EXPECT_EQ(message, input.string() + ": changed while it was packed") << c.what;
  }
}

// Whether `needle` lies anywhere in the bytes of `object` itself (a short text lies there too,
// in the string's own buffer).
template <typename T>
bool Holds(const T& object, const void* needle, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&object);
  const auto* wanted = static_cast<const std::uint8_t*>(needle);
  return std::search(bytes, bytes + sizeof object, wanted, wanted + size) != bytes + sizeof object;
}

// The packer keys its cipher and makes the check block as it checks the settings; from then on
// it holds no copy of the key text, and what it packs still opens with that key.
TEST(ContainerPackerTest, KeepsNoCopyOfTheKeyText) {
  testing::UniqueTempFolder folder("packer");
  const std::filesystem::path input = folder.path() / "small.bin";
  const Bytes content = Noise(5000, 3);
  WriteFile(input, content);
  std::string message;
  InputProblem problem = InputProblem::None;
  std::shared_ptr<PackInput> opened = OpenPackInput(input.string(), problem, message);
  ASSERT_TRUE(opened) << message;
  for (const bool compress : {false, true}) {
    PackSettings settings;
    settings.key = "correct horse";
    settings.compress = compress;
    ContainerPacker packer;
    ASSERT_TRUE(packer.Check(settings, {{"small.bin", input.string(), opened}}, message)) << message;
    WipeText(settings.key);  // as the tool does once the packer is keyed
    EXPECT_FALSE(Holds(packer, "correct horse", 13)) << compress;
    EXPECT_FALSE(Holds(packer, "correct horse   ", 16)) << compress;
    std::unique_ptr<PackScratch> scratch = CreatePackScratch(folder.path().string(), message);
    ASSERT_TRUE(scratch) << message;
    bool inputFailed = false;
    ASSERT_TRUE(packer.Prepare(*scratch, message, inputFailed)) << message;
    struct Collect : ByteSink {
      Bytes bytes;
      int Write(const std::uint8_t* source, std::size_t count) override {
        bytes.insert(bytes.end(), source, source + count);
        return 1;
      }
    } stream;
    ASSERT_TRUE(packer.WriteStream(stream, message, inputFailed)) << message;
    ASSERT_EQ(packer.BlockSizes().size(), 1u);

    MemoryBlockSource blocks;
    blocks.SetBlock("BLOCK0", stream.bytes);
    ContainerSession session;
    ASSERT_EQ(OpenSession(session, blocks), 1);
    ASSERT_EQ(UnlockSession(session, "correct horse"), KeyVerdict::Accepted) << compress;
    TestFileSystem files;
    files.AddDirectory("O:\\out");
    RecordingExtractionUser user;
    EXPECT_EQ(ExtractSession(session, blocks, files, user, "O:\\out"), 1) << compress;
    EXPECT_EQ(files.Contents("O:\\out\\small.bin"), std::string(content.begin(), content.end())) << compress;
  }
}

// The integrity primitives of the host, which also keep the record key each derivation gives, so
// that the test knows what to look for.
class KeyRecordingIntegrity : public IntegrityPrimitives {
 public:
  std::unique_ptr<IntegrityMac> StartMac(const std::uint8_t* key, std::size_t keySize) override {
    return host_->StartMac(key, keySize);
  }
  bool DeriveKey(const std::uint8_t* salt, std::size_t saltSize, const std::uint8_t* secret, std::size_t secretSize,
                 const std::uint8_t* info, std::size_t infoSize, std::uint8_t key[INTEGRITY_KEY_SIZE]) override {
    const bool derived = host_->DeriveKey(salt, saltSize, secret, secretSize, info, infoSize, key);
    derivedKey.assign(key, key + INTEGRITY_KEY_SIZE);
    return derived;
  }
  bool Random(std::uint8_t* out, std::size_t size) override { return host_->Random(out, size); }

  std::vector<std::uint8_t> derivedKey;

 private:
  std::unique_ptr<IntegrityPrimitives> host_ = MakeOpenSslIntegrity();
};

// The record writer holds the record key from Start until Finish, whether the record could be
// made or not, and no longer.
TEST(IntegrityRecordWriterTest, WipesTheRecordKeyWhenItFinishes) {
  struct Discard : ByteSink {
    int Write(const std::uint8_t*, std::size_t) override { return 1; }
  };
  const struct {
    const char* what;
    std::size_t streamBytes;  // of the 40 + 16 + 8 the lengths announce
    bool made;
  } cases[] = {{"the whole stream", 64, true}, {"a stream cut short in a file", 50, false},
               {"only part of the header", 20, false}};
  const std::uint8_t padded[16] = {'c', 'o', 'r', 'r', 'e', 'c', 't', ' ', 'h', 'o', 'r', 's', 'e', ' ', ' ', ' '};
  const std::vector<std::uint8_t> stream(64, 0x5A);
  for (const auto& c : cases) {
    KeyRecordingIntegrity integrity;
    Discard sink;
    IntegrityRecordWriter writer(sink, integrity, 40, {16, 8});
    ASSERT_TRUE(writer.Start(padded)) << c.what;
    ASSERT_EQ(integrity.derivedKey.size(), INTEGRITY_KEY_SIZE) << c.what;
    EXPECT_EQ(writer.Write(stream.data(), c.streamBytes), 1) << c.what;
    EXPECT_TRUE(Holds(writer, integrity.derivedKey.data(), INTEGRITY_KEY_SIZE)) << c.what;
    std::vector<std::uint8_t> record;
    EXPECT_EQ(writer.Finish(record), c.made) << c.what;
    EXPECT_EQ(record.size(), c.made ? IntegrityRecordSize(2) : 0u) << c.what;
    EXPECT_FALSE(Holds(writer, integrity.derivedKey.data(), INTEGRITY_KEY_SIZE)) << c.what;
    EXPECT_FALSE(Holds(writer, padded, sizeof padded)) << c.what;
  }
}

}  // namespace
}  // namespace kovessa
