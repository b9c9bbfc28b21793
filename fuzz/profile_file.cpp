// A profile file of any bytes: a key written reads back as written, and every other key of the file
// reads as it did before.

#include "FuzzSupport.h"
#include "settings/ProfileFile.h"

#include <QList>

#include <utility>

namespace {

bool Same(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QByteArray Blankless(const QByteArray &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.mid(b, e - b);
}

// Up to 32 (section, key) pairs the file seems to hold, found without the reader's code.
QList<std::pair<QByteArray, QByteArray>> KeysOf(const QByteArray &file)
{
    QList<std::pair<QByteArray, QByteArray>> keys;
    QByteArray section;
    bool inSection = false;
    for (QByteArray line : file.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray t = Blankless(line);
        if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            section = Blankless(t.mid(1, close < 0 ? -1 : close - 1));
            inSection = true;
        } else if (inSection && line.contains('=') && keys.size() < 32) {
            keys.append({section, Blankless(line.left(line.indexOf('=')))});
        }
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = ovfuzz::Scratch() + QStringLiteral("t.ini");
    ovfuzz::Store(path, file);
    ov::ProfileFile ini(path);
    auto keys = KeysOf(file);
    keys.removeIf([](const auto &k) { return Same(k.first, "Normal") && Same(k.second, "QuitOK"); });
    QList<QByteArray> before;
    for (const auto &[section, key] : keys)
        before.append(ini.ReadString(section, key, "\x01missing"));

    ini.WriteString("Normal", "QuitOK", "0");
    OV_FUZZ_CHECK(ini.ReadString("Normal", "QuitOK", "missing") == "0");
    for (qsizetype i = 0; i < keys.size(); ++i)
        OV_FUZZ_CHECK(ini.ReadString(keys[i].first, keys[i].second, "\x01missing") == before[i]);
    return 0;
}
