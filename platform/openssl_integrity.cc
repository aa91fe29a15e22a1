/*
 * Computes HMAC-SHA256 tags, derives keys with HKDF-SHA256 and draws random bytes, all through
 * libcrypto. The factory at the end hands out one object that fetches both algorithms when it is
 * made; StartMac then gives a separate MAC object per key, fed through Update and closed with
 * Finish. Failures come back as null or false, and a failed fetch shows only when a method that
 * needs it is called.
 */
#include "platform/openssl_integrity.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace kovessa {

namespace {

class OpenSslMac : public IntegrityMac {
 public:
  explicit OpenSslMac(EVP_MAC_CTX* context) : context_(context) {}
  ~OpenSslMac() override { EVP_MAC_CTX_free(context_); }
  OpenSslMac(const OpenSslMac&) = delete;
  OpenSslMac& operator=(const OpenSslMac&) = delete;

  void Update(const std::uint8_t* data, std::size_t size) override {
    // Update returns nothing, so a failure is remembered here and makes Finish return false. An
    // empty piece is skipped, as it would not change the tag.
    if (size > 0 && EVP_MAC_update(context_, data, size) != 1) failed_ = true;
  }

  bool Finish(std::uint8_t tag[INTEGRITY_TAG_SIZE]) override {
    std::size_t length = 0;
    const bool done = EVP_MAC_final(context_, tag, &length, INTEGRITY_TAG_SIZE) == 1;
    // On false the tag buffer may already have been written to, so its contents must not be used.
    return done && !failed_ && length == INTEGRITY_TAG_SIZE;
  }

 private:
  EVP_MAC_CTX* context_;
  bool failed_ = false;
};

class OpenSslIntegrity : public IntegrityPrimitives {
 public:
  OpenSslIntegrity() : hmac_(EVP_MAC_fetch(nullptr, "HMAC", nullptr)), hkdf_(EVP_KDF_fetch(nullptr, "HKDF", nullptr)) {}
  ~OpenSslIntegrity() override {
    EVP_MAC_free(hmac_);
    EVP_KDF_free(hkdf_);
  }
  OpenSslIntegrity(const OpenSslIntegrity&) = delete;
  OpenSslIntegrity& operator=(const OpenSslIntegrity&) = delete;

  std::unique_ptr<IntegrityMac> StartMac(const std::uint8_t* key, std::size_t keySize) override {
    if (hmac_ == nullptr) return nullptr;
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(hmac_);
    if (context == nullptr) return nullptr;
    char digest[] = "SHA256";
    // The length 0 makes OpenSSL measure the terminated string itself.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // Until the init succeeds the context belongs to this method, hence the free on failure;
    // afterwards OpenSslMac owns it.
    if (EVP_MAC_init(context, key, keySize, params) != 1) {
      EVP_MAC_CTX_free(context);
      return nullptr;
    }
    return std::make_unique<OpenSslMac>(context);
  }

  bool DeriveKey(const std::uint8_t* salt, std::size_t saltSize, const std::uint8_t* secret, std::size_t secretSize,
                 const std::uint8_t* info, std::size_t infoSize, std::uint8_t key[INTEGRITY_KEY_SIZE]) override {
    if (hkdf_ == nullptr) return false;
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(hkdf_);
    if (context == nullptr) return false;
    char digest[] = "SHA256";
    // The parameters take non-const pointers but only read through them. An empty salt or info
    // is left out, as HKDF defines them then.
    OSSL_PARAM params[5];
    // Five slots are the most needed: digest, secret, salt, info and the end marker. With salt and
    // info both empty the marker lands at index 2.
    std::size_t count = 0;
    params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(secret), secretSize);
    if (saltSize > 0) {
      params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt), saltSize);
    }
    if (infoSize > 0) {
      params[count++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info), infoSize);
    }
    params[count] = OSSL_PARAM_construct_end();
    const bool derived = EVP_KDF_derive(context, key, INTEGRITY_KEY_SIZE, params) == 1;
    EVP_KDF_CTX_free(context);
    return derived;
  }

  bool Random(std::uint8_t* out, std::size_t size) override {
    // RAND_bytes takes an int, so a size above 2147483647 is refused before the cast could change
    // its value.
    return size <= 0x7FFFFFFF && RAND_bytes(out, static_cast<int>(size)) == 1;
  }

 private:
  EVP_MAC* hmac_;
  EVP_KDF* hkdf_;
};

}  // namespace

std::unique_ptr<IntegrityPrimitives> MakeOpenSslIntegrity() { return std::make_unique<OpenSslIntegrity>(); }

}  // namespace kovessa
