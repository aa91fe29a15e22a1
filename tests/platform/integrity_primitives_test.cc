// The integrity seam over OpenSSL against the published vectors of HMAC-SHA-256 (RFC 4231) and
// HKDF-SHA-256 (RFC 5869), and the tags of stored bytes given in runs of any size against the
// same bytes given at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/integrity_tags.h"
#include "platform/openssl_integrity.h"

namespace kovessa {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time, so "b034" gives 0xb0 and 0x34. Testing i + 1 keeps an empty string
// from underflowing and leaves a lone last digit out.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The length comes from the string, so no terminating zero gets into the key or the data.
Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

TEST(IntegrityPrimitives, HmacSha256MatchesRfc4231) {
  struct Vector {
    Bytes key;
    Bytes data;
    const char* tag;
  };
  // The keys are 20, 4 and 131 bytes long. The last exceeds the 64-byte block of SHA-256, so HMAC
  // has to hash it first.
  const std::vector<Vector> vectors = {
      {Bytes(20, 0x0b), Text("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Text("Jefe"), Text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {Bytes(131, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  const auto primitives = MakeOpenSslIntegrity();
  for (const Vector& v : vectors) {
    // The tag must not depend on how the data is split. "Hi There" goes in as 0 + 8, 1 + 7 and 4 +
    // 4 bytes; the cut at 0 also shows that an empty update changes nothing.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, v.data.size() / 2}) {
      // Each cut starts its own computation, so nothing carries over from the one before.
      auto mac = primitives->StartMac(v.key.data(), v.key.size());
      ASSERT_NE(mac, nullptr);
      mac->Update(v.data.data(), cut);
      mac->Update(v.data.data() + cut, v.data.size() - cut);
      Bytes tag(INTEGRITY_TAG_SIZE);
      ASSERT_TRUE(mac->Finish(tag.data()));
      EXPECT_EQ(tag, FromHex(v.tag)) << v.tag << " cut at " << cut;
    }
  }
}

TEST(IntegrityPrimitives, HkdfSha256MatchesRfc5869) {
  struct Vector {
    Bytes salt;
    Bytes info;
    const char* okm;  // its first 32 bytes
  };
  // The second row has neither salt nor info, so DeriveKey gets zero lengths with pointers that
  // may be null.
  const std::vector<Vector> vectors = {
      {FromHex("000102030405060708090a0b0c"), FromHex("f0f1f2f3f4f5f6f7f8f9"),
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"},
      {{}, {}, "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"},
  };
  const auto primitives = MakeOpenSslIntegrity();
  const Bytes secret(22, 0x0b);
  for (const Vector& v : vectors) {
    // HKDF output of a smaller length is the start of the longer output, so a key can be checked
    // against the first bytes of a longer vector.
    Bytes key(INTEGRITY_KEY_SIZE);
    ASSERT_TRUE(primitives->DeriveKey(v.salt.data(), v.salt.size(), secret.data(), secret.size(), v.info.data(),
                                      v.info.size(), key.data()));
    EXPECT_EQ(key, FromHex(v.okm));
  }
}

TEST(IntegrityTags, StoredBytesInRunsOfAnySizeGiveTheTagOfTheBytesAtOnce) {
  const auto primitives = MakeOpenSslIntegrity();
  IntegrityKey key;
  const std::uint8_t salt[INTEGRITY_SALT_SIZE] = {1, 2, 3};
  const std::uint8_t padded[16] = {'k', 'e', 'y', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Every tagger below uses this key, so the test stops here if it cannot be derived.
  ASSERT_TRUE(DeriveIntegrityKey(*primitives, salt, padded, key));
  // Around the piece boundaries: one piece exactly, a piece and 8 bytes, two pieces.
  for (std::uint64_t length : {std::uint64_t{8}, INTEGRITY_PIECE_SIZE, INTEGRITY_PIECE_SIZE + 8, 2 * INTEGRITY_PIECE_SIZE}) {
    Bytes data(static_cast<std::size_t>(length));
    // i * 131 alone repeats every 256 bytes. Adding i >> 9 shifts the pattern by one every 512
    // bytes: index 0 gives 0 and index 512 gives 1, so neighbouring stretches differ.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    IntegrityTag whole{};
    StoredBytesTagger once(*primitives, key);
    // The file number and the full length are announced before any bytes are given.
    once.Begin(2, length);
    once.Update(data.data(), data.size());
    ASSERT_TRUE(once.Finish(whole));
    // A run one byte short of a piece makes the next run straddle the boundary. At length 8 each
    // of these sizes gives a single run.
    for (std::size_t run : {std::size_t{1000}, std::size_t{65536}, std::size_t{INTEGRITY_PIECE_SIZE - 1}}) {
      StoredBytesTagger parts(*primitives, key);
      parts.Begin(2, length);
      // The last run is cut to what is left, so the runs add up to exactly the announced length.
      for (std::size_t at = 0; at < data.size(); at += run) parts.Update(data.data() + at, std::min(run, data.size() - at));
      IntegrityTag tag{};
      ASSERT_TRUE(parts.Finish(tag));
      EXPECT_TRUE(SameTag(tag, whole)) << length << " in runs of " << run;
    }
    // Another file number, or one byte fewer than announced, never gives that tag.
    StoredBytesTagger other(*primitives, key);
    other.Begin(3, length);
    other.Update(data.data(), data.size());
    IntegrityTag tag{};
    // A different file number is no error: Finish succeeds and only the tag differs. Too few
    // bytes, as below, make Finish itself fail.
    ASSERT_TRUE(other.Finish(tag));
    EXPECT_FALSE(SameTag(tag, whole));
    StoredBytesTagger short_(*primitives, key);
    short_.Begin(2, length);
    short_.Update(data.data(), data.size() - 1);
    EXPECT_FALSE(short_.Finish(tag));
  }
}

}  // namespace
}  // namespace kovessa
