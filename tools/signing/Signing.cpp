/*
 * Publisher-side signing helpers. SignWithKeyFile makes a base64 Ed25519 signature using a base64
 * seed read from a file, and RecordWithFiles rewrites a version record with a fresh Files section.
 * The demo site and sign_package build the record with RecordWithFiles first and sign its output,
 * so the signature covers the Files section too.
 */
#include "tools/signing/Signing.h"

#include "settings/VersionRecord.h"

#include <QFile>
#include <QList>

#include <openssl/evp.h>

#include <memory>

namespace ov::tools {

QByteArray SignWithKeyFile(const QString &keyFile, const QByteArray &data)
{
    QFile k(keyFile);
    if (!k.open(QIODevice::ReadOnly))
        return {};
    // trimmed drops the newline keygen writes after the key; a seed of the wrong length makes the
    // key null and the result empty.
    const QByteArray seed = QByteArray::fromBase64(k.readAll().trimmed());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(seed.constData()),
                                     static_cast<size_t>(seed.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is given because Ed25519 hashes the message itself, which is why a single
    // EVP_DigestSign call signs all of it.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    unsigned char sig[64];
    size_t n = sizeof sig;
    if (EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char *>(data.constData()),
                       static_cast<size_t>(data.size()))
        != 1)
        return {};
    return QByteArray(reinterpret_cast<char *>(sig), static_cast<qsizetype>(n)).toBase64();
}

QByteArray RecordWithFiles(const QByteArray &record, qint64 issued,
                           const std::vector<std::pair<QByteArray, QByteArray>> &files, qint64 expires)
{
    QByteArray out;
    bool skipping = false;
    const QList<QByteArray> lines = record.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray t = lines[i].trimmed();
        // Each section header decides the following lines: only a [Files] header, in any case,
        // starts skipping, and the next other header ends it.
        if (t.startsWith('['))
            skipping = t.compare("[Files]", Qt::CaseInsensitive) == 0;
        // A record ending in '\n' splits into a last empty element, which is dropped so no extra
        // blank line is added.
        if (!skipping && !(i == lines.size() - 1 && lines[i].isEmpty()))
            out += lines[i] + '\n';
    }
    // With expires 0 and issued 1000, Expires becomes 1000 plus kRecordValidSeconds.
    out += "[Files]\r\nIssued=" + QByteArray::number(issued) + "\r\nExpires="
        + QByteArray::number(expires ? expires : issued + kRecordValidSeconds) + "\r\n";
    for (const auto &[name, content] : files)
        out += AnnouncementLine(name.constData(), content) + "\r\n";
    return out;
}

} // namespace ov::tools
