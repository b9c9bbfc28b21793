#pragma once
// What arrives over plain HTTP is trusted only when the publisher signed it: program packages and
// version records carry Ed25519 signatures by the publisher's key, checked before anything is done
// with them.

#include <QByteArray>

class QIODevice;

namespace ov {

// True only for a valid signature of `data` by the key; keys and signatures are standard base64 of
// the raw 32-byte key and the raw 64-byte signature. Anything malformed is simply not valid.
bool VerifySignature(const QByteArray &data, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64);

// The publisher's key, used when "Servers.ini" names none (section Update, key PublicKey).
inline constexpr const char *kDefaultPublicKey = "yEwCoLMdyWDWAlsNVTikACKQ+b/n76EbOKvrsxbBIGQ=";

// Lower-case hexadecimal SHA-256 of `data`, or of what is left to read of `device` (read in pieces;
// empty when reading fails).
QByteArray Sha256Hex(const QByteArray &data);
QByteArray Sha256Hex(QIODevice &device);

} // namespace ov
