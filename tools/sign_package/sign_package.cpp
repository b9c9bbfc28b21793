// The publisher's signing tool for program packages (Ed25519 over the package's bytes).
//   sign_package keygen <private-key-file>        writes a new private key, prints the public key
//   sign_package sign <private-key-file> <file>   prints the signature of <file>
// Keys and signatures are standard base64 of the raw bytes, as the version record and Servers.ini hold them.

#include <QByteArray>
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

int Sign(const char *keyFile, const char *file)
{
    QFile k(QString::fromLocal8Bit(keyFile)), f(QString::fromLocal8Bit(file));
    if (!k.open(QIODevice::ReadOnly) || !f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray seed = QByteArray::fromBase64(k.readAll().trimmed());
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char *>(seed.constData()),
                                         static_cast<size_t>(seed.size())),
            &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return 1;
    const QByteArray data = f.readAll();
    unsigned char sig[64];
    size_t n = sizeof sig;
    if (EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char *>(data.constData()),
                       static_cast<size_t>(data.size()))
        != 1)
        return 1;
    std::printf("%s\n", QByteArray(reinterpret_cast<char *>(sig), static_cast<qsizetype>(n)).toBase64().constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "keygen")
        return Keygen(argv[2]);
    if (argc == 4 && QByteArray(argv[1]) == "sign")
        return Sign(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s keygen <private-key-file> | sign <private-key-file> <file>\n", argv[0]);
    return 2;
}
