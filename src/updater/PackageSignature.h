#pragma once
// Downloaded code is never run unchecked: every package carries an Ed25519 signature over its bytes,
// checked against the publisher's public key before anything else happens to it.

#include "AppDir.h"

#include <QByteArray>
#include <QString>

namespace ov {

// True only for a valid signature of `package` by the key; keys and signatures are standard base64 of
// the raw 32-byte key and the raw 64-byte signature. Anything malformed is simply not valid.
bool VerifyPackage(const QByteArray &package, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64);

// The publisher's key, used when "Servers.ini" names none (section Update, key PublicKey).
inline constexpr const char *kDefaultPublicKey = "yEwCoLMdyWDWAlsNVTikACKQ+b/n76EbOKvrsxbBIGQ=";

// Servers.ini's key, or the default.
QByteArray PublisherKey(const AppPaths &paths);

} // namespace ov
