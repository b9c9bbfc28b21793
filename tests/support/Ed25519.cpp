/*
 * Makes Ed25519 keys and base64 signatures with OpenSSL's EVP interface. MakeKey returns the raw
 * 32-byte private seed and the base64 public key. SignBase64 rebuilds the key from the seed on
 * each call, and RunKey keeps one key made at first use.
 */
#include "support/Ed25519.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace ovtest {

TestKey MakeKey()
{
    EVP_PKEY *raw = nullptr;
    // Each OpenSSL object is held by a unique_ptr with its free function, so it is released on the
    // throw paths too.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        throw std::runtime_error("no Ed25519 key");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, &EVP_PKEY_free);
    // Raw Ed25519 private and public keys are 32 bytes each. The results of the two get calls are
    // not checked.
    unsigned char seed[32], pub[32];
    size_t n = 32, m = 32;
    EVP_PKEY_get_raw_private_key(key.get(), seed, &n);
    EVP_PKEY_get_raw_public_key(key.get(), pub, &m);
    return TestKey{QByteArray(reinterpret_cast<char *>(seed), 32), QByteArray(reinterpret_cast<char *>(pub), 32).toBase64()};
}

QByteArray SignBase64(const TestKey &k, const QByteArray &data)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                     reinterpret_cast<const unsigned char *>(k.privateSeed.constData()), 32),
        &EVP_PKEY_free);
    // Ed25519 signs in one shot, so no digest is named and EVP_DigestSign covers the whole data.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes.
    unsigned char sig[64];
    size_t n = 64;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char *>(data.constData()),
                          static_cast<size_t>(data.size()))
               != 1)
        throw std::runtime_error("cannot sign");
    return QByteArray(reinterpret_cast<char *>(sig), 64).toBase64();
}

const TestKey &RunKey()
{
    // The static local is initialised once, with thread-safe setup. If MakeKey throws, the next
    // call tries again.
    static const TestKey key = MakeKey();
    return key;
}

} // namespace ovtest
