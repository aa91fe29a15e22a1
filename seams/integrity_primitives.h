// The integrity seam: the keyed hash, key derivation and random bytes that the integrity record
// is made and checked with. The core holds no cryptographic code of its own for these; each
// host supplies them from its system library (OpenSSL's libcrypto, Windows CNG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kovessa {

constexpr std::size_t INTEGRITY_TAG_SIZE = 32;  // HMAC-SHA-256
constexpr std::size_t INTEGRITY_KEY_SIZE = 32;

// One HMAC-SHA-256 computation in progress.
class IntegrityMac {
 public:
  virtual ~IntegrityMac() = default;
  virtual void Update(const std::uint8_t* data, std::size_t size) = 0;
  // The tag of everything given to Update; the computation is over afterwards. False when the
  // library failed (the tag is then not to be trusted either way).
  virtual bool Finish(std::uint8_t tag[INTEGRITY_TAG_SIZE]) = 0;
};

class IntegrityPrimitives {
 public:
  virtual ~IntegrityPrimitives() = default;
  // An HMAC-SHA-256 under `key`; null when the library cannot start one. May be called from
  // several threads at once.
  virtual std::unique_ptr<IntegrityMac> StartMac(const std::uint8_t* key, std::size_t keySize) = 0;
  // HKDF-SHA-256 (extract with `salt`, expand with `info`) of `secret` into INTEGRITY_KEY_SIZE
  // bytes. False when the library failed.
  virtual bool DeriveKey(const std::uint8_t* salt, std::size_t saltSize, const std::uint8_t* secret,
                         std::size_t secretSize, const std::uint8_t* info, std::size_t infoSize,
                         std::uint8_t key[INTEGRITY_KEY_SIZE]) = 0;
  // `size` bytes from the system's random generator. False when it cannot give them.
  virtual bool Random(std::uint8_t* out, std::size_t size) = 0;
};

}  // namespace kovessa
