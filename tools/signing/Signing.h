#pragma once
// The publisher's side of signatures: signing with a key file, and giving a version record the
// section that names its files. Used by sign_package, the demo site and the tests.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace ov::tools {

// Base64 of the Ed25519 signature of `data` by the key in `keyFile` (base64 of the raw 32-byte private
// key); empty on any failure.
QByteArray SignWithKeyFile(const QString &keyFile, const QByteArray &data);

// `record` with its "Files" section (from an earlier signing) replaced by one that holds the times of
// issue and expiry and the size and SHA-256 of each (name, content) pair. `expires` 0: the standard
// validity after `issued`.
QByteArray RecordWithFiles(const QByteArray &record, qint64 issued,
                           const std::vector<std::pair<QByteArray, QByteArray>> &files, qint64 expires = 0);

} // namespace ov::tools
