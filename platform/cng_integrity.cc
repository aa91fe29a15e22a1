#include "platform/cng_integrity.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace kovessa {

namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

class CngMac : public IntegrityMac {
 public:
  CngMac(BCRYPT_HASH_HANDLE hash, std::vector<UCHAR> object) : hash_(hash), object_(std::move(object)) {}
  // The hash object's memory holds the state keyed by the key, so it is wiped once Windows
  // has let go of it.
  ~CngMac() override {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    SecureZeroMemory(object_.data(), object_.size());
  }
  CngMac(const CngMac&) = delete;
  CngMac& operator=(const CngMac&) = delete;

  void Update(const std::uint8_t* data, std::size_t size) override {
    // BCryptHashData takes at most 4 GiB a call.
    while (size > 0 && !failed_) {
      const ULONG run = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
      if (!Succeeded(BCryptHashData(hash_, const_cast<PUCHAR>(data), run, 0))) failed_ = true;
      data += run;
      size -= run;
    }
  }

  bool Finish(std::uint8_t tag[INTEGRITY_TAG_SIZE]) override {
    return Succeeded(BCryptFinishHash(hash_, tag, INTEGRITY_TAG_SIZE, 0)) && !failed_;
  }

 private:
  BCRYPT_HASH_HANDLE hash_;
  std::vector<UCHAR> object_;  // the hash object's memory, which Windows 7 wants from the caller
  bool failed_ = false;
};

class CngIntegrity : public IntegrityPrimitives {
 public:
  CngIntegrity() {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&hmac_, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
      hmac_ = nullptr;
      return;
    }
    DWORD length = 0;
    ULONG got = 0;
    if (!Succeeded(BCryptGetProperty(hmac_, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length,
                                     &got, 0))) {
      BCryptCloseAlgorithmProvider(hmac_, 0);
      hmac_ = nullptr;
      return;
    }
    objectLength_ = length;
  }
  ~CngIntegrity() override {
    if (hmac_ != nullptr) BCryptCloseAlgorithmProvider(hmac_, 0);
  }
  CngIntegrity(const CngIntegrity&) = delete;
  CngIntegrity& operator=(const CngIntegrity&) = delete;

  std::unique_ptr<IntegrityMac> StartMac(const std::uint8_t* key, std::size_t keySize) override {
    if (hmac_ == nullptr) return nullptr;
    std::vector<UCHAR> object(objectLength_);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Succeeded(BCryptCreateHash(hmac_, &hash, object.data(), static_cast<ULONG>(object.size()),
                                    const_cast<PUCHAR>(key), static_cast<ULONG>(keySize), 0))) {
      SecureZeroMemory(object.data(), object.size());
      return nullptr;
    }
    return std::make_unique<CngMac>(hash, std::move(object));
  }

  // HKDF-SHA-256 as its definition builds it from HMAC: the pseudo-random key is the HMAC of
  // the secret under the salt, the output (one hash long) the HMAC of the info and the byte 1
  // under that key. CNG's own HKDF provider needs Windows 10; this runs wherever its HMAC does.
  bool DeriveKey(const std::uint8_t* salt, std::size_t saltSize, const std::uint8_t* secret, std::size_t secretSize,
                 const std::uint8_t* info, std::size_t infoSize, std::uint8_t key[INTEGRITY_KEY_SIZE]) override {
    static_assert(INTEGRITY_KEY_SIZE == INTEGRITY_TAG_SIZE, "one expansion step gives the whole key");
    std::uint8_t prk[INTEGRITY_TAG_SIZE];
    std::unique_ptr<IntegrityMac> extract = StartMac(salt, saltSize);
    if (extract == nullptr) return false;
    extract->Update(secret, secretSize);
    bool derived = extract->Finish(prk);
    if (derived) {
      std::unique_ptr<IntegrityMac> expand = StartMac(prk, sizeof prk);
      const std::uint8_t counter = 1;
      derived = expand != nullptr;
      if (derived) {
        expand->Update(info, infoSize);
        expand->Update(&counter, 1);
        derived = expand->Finish(key);
      }
    }
    SecureZeroMemory(prk, sizeof prk);
    return derived;
  }

  bool Random(std::uint8_t* out, std::size_t size) override {
    return size <= 0xFFFFFFFFu &&
           Succeeded(BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
  }

 private:
  BCRYPT_ALG_HANDLE hmac_ = nullptr;
  DWORD objectLength_ = 0;
};

}  // namespace

std::unique_ptr<IntegrityPrimitives> MakeCngIntegrity() { return std::make_unique<CngIntegrity>(); }

}  // namespace kovessa
