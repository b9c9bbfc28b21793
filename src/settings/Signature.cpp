/*
 * Checks Ed25519 signatures with OpenSSL's one-shot digest-verify and computes hexadecimal SHA-256
 * digests with Qt. Keys and signatures arrive as base64 and are decoded strictly to exact lengths
 * before OpenSSL sees them.
 */
#include "settings/Signature.h"

#include <QCryptographicHash>
#include <QIODevice>

#include <openssl/evp.h>

#include <memory>

namespace ov {
namespace {

// Strict standard base64: the decoded length must be exactly `size` bytes.
bool Decode(const QByteArray &text, qsizetype size, QByteArray &out)
{
    // AbortOnBase64DecodingErrors rejects any character outside the alphabet; surrounding
    // whitespace is trimmed first, so a trailing newline in a signature file is accepted.
    const auto result = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != size)
        return false;
    out = result.decoded;
    return true;
}

} // namespace

bool VerifySignature(const QByteArray &data, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    QByteArray key, signature;
    // 32 bytes is the raw Ed25519 public key and 64 bytes the signature.
    if (!Decode(publicKeyBase64, 32, key) || !Decode(signatureBase64, 64, signature))
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                    static_cast<size_t>(key.size())),
        &EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest argument is null and the whole of the data
    // goes to a single EVP_DigestVerify call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only a return of exactly 1 is success; 0 and negative error codes both give false.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char *>(data.constData()),
                            static_cast<size_t>(data.size()))
        == 1;
}

QByteArray Sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray Sha256Hex(QIODevice &device)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the device to its end in pieces; a read failure yields an empty result rather
    // than a partial hash.
    return hash.addData(&device) ? hash.result().toHex() : QByteArray();
}

} // namespace ov
