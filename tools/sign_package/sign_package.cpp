// The publisher's signing tool (Ed25519) for program packages and version records.
//   sign_package keygen <private-key-file>        writes a new private key, prints the public key
//   sign_package sign <private-key-file> <file>   prints the signature of <file>
//   sign_package record <private-key-file> <record> [Days=<n>] [Directory=<file>] [FriendLinks=<file>] [Package=<file>]
//       gives the version record <record> a "Files" section with the time of issue (now), its expiry
//       (n days later, 30 by default) and the size and SHA-256 of each file named, then writes its
//       detached signature to <record>.sig
// Keys and signatures are standard base64 of the raw bytes, as Servers.ini and the ".sig" files hold them.

#include "settings/VersionRecord.h"
#include "tools/signing/Signing.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

QByteArray PublicOf(EVP_PKEY *key)
{
    unsigned char raw[32];
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &n);
    return QByteArray(reinterpret_cast<char *>(raw), static_cast<qsizetype>(n)).toBase64();
}

int Keygen(const char *file)
{
    EVP_PKEY *raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        return 1;
    Key key(raw, &EVP_PKEY_free);
    unsigned char seed[32];
    size_t n = sizeof seed;
    EVP_PKEY_get_raw_private_key(key.get(), seed, &n);
    QFile out(QString::fromLocal8Bit(file));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(QByteArray(reinterpret_cast<char *>(seed), static_cast<qsizetype>(n)).toBase64() + '\n');
    std::printf("%s\n", PublicOf(key.get()).constData());
    return 0;
}

QByteArray ReadFile(const char *name, bool &ok)
{
    QFile f(QString::fromLocal8Bit(name));
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}

int Sign(const char *keyFile, const char *file)
{
    bool ok = false;
    const QByteArray data = ReadFile(file, ok);
    const QByteArray signature = ok ? ov::tools::SignWithKeyFile(QString::fromLocal8Bit(keyFile), data) : QByteArray();
    if (signature.isEmpty())
        return 1;
    std::printf("%s\n", signature.constData());
    return 0;
}

int SignRecord(const char *keyFile, const char *recordFile, int fileCount, char **files)
{
    bool ok = false;
    const QByteArray record = ReadFile(recordFile, ok);
    if (!ok)
        return 1;
    std::vector<std::pair<QByteArray, QByteArray>> announced;
    qint64 validSeconds = ov::kRecordValidSeconds;
    for (int i = 0; i < fileCount; ++i) {
        const QByteArray arg(files[i]);
        const qsizetype eq = arg.indexOf('=');
        const QByteArray name = arg.left(eq);
        if (name == "Days") {
            const qint64 days = arg.mid(eq + 1).toLongLong(&ok);
            if (!ok || days < 1) {
                std::fprintf(stderr, "not a number of days: %s\n", files[i]);
                return 2;
            }
            validSeconds = days * 24 * 3600;
            continue;
        }
        if (eq < 0 || (name != ov::kAnnouncedDirectory && name != ov::kAnnouncedFriendLinks && name != ov::kAnnouncedPackage)) {
            std::fprintf(stderr, "not a file to announce: %s\n", files[i]);
            return 2;
        }
        announced.emplace_back(name, ReadFile(arg.mid(eq + 1).constData(), ok));
        if (!ok)
            return 1;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray signedRecord = ov::tools::RecordWithFiles(record, now, announced, now + validSeconds);
    const QByteArray signature = ov::tools::SignWithKeyFile(QString::fromLocal8Bit(keyFile), signedRecord);
    QFile out(QString::fromLocal8Bit(recordFile)), sig(QString::fromLocal8Bit(recordFile) + QStringLiteral(".sig"));
    if (signature.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(signedRecord) != signedRecord.size() || !sig.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || sig.write(signature + '\n') != signature.size() + 1)
        return 1;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "keygen")
        return Keygen(argv[2]);
    if (argc == 4 && QByteArray(argv[1]) == "sign")
        return Sign(argv[2], argv[3]);
    if (argc >= 4 && QByteArray(argv[1]) == "record")
        return SignRecord(argv[2], argv[3], argc - 4, argv + 4);
    std::fprintf(stderr,
                 "usage: %s keygen <private-key-file> | sign <private-key-file> <file>\n"
                 "       | record <private-key-file> <record> [Days=<n>] [Directory=<file>] [FriendLinks=<file>] [Package=<file>]\n",
                 argv[0]);
    return 2;
}
