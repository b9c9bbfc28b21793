// An INI text of any bytes, with any section and key asked: the in-memory reader gives what the file
// reader gives for the same bytes, and a value written under names the rules can hold reads back from
// memory exactly as written.

#include "FuzzSupport.h"
#include "settings/ProfileFile.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// No line end inside, no blank at either end: what the reader trims could not come back.
bool OneTrimmedLine(const QByteArray &s)
{
    return !s.contains('\n') && (s.isEmpty() || (!Blank(s.front()) && !Blank(s.back())));
}

bool SectionName(const QByteArray &s) { return OneTrimmedLine(s) && !s.contains(']'); }
bool KeyName(const QByteArray &s) { return OneTrimmedLine(s) && !s.contains('=') && !s.startsWith('['); }
// One pair of enclosing quotes is the reader's to remove.
bool PlainValue(const QByteArray &s)
{
    return OneTrimmedLine(s) && !(s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front());
}

QByteArray Bytes(const std::string &s) { return QByteArray(s.data(), qsizetype(s.size())); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QByteArray section = Bytes(in.ConsumeRandomLengthString(16));
    const QByteArray key = Bytes(in.ConsumeRandomLengthString(16));
    const QByteArray value = Bytes(in.ConsumeRandomLengthString(64));
    const QByteArray file = Bytes(in.ConsumeRemainingBytesAsString());
    const QString path = ovfuzz::Scratch() + QStringLiteral("value.ini");
    ovfuzz::Store(path, file);
    ov::ProfileFile ini(path);

    const QByteArray missing = "\x01missing";
    const auto inMemory = ov::ProfileValue(file, section, key);
    OV_FUZZ_CHECK(ini.ReadString(section, key, missing) == inMemory.value_or(missing));
    OV_FUZZ_CHECK(!inMemory || inMemory->size() <= ov::kProfileValueMax);

    if (SectionName(section) && KeyName(key) && PlainValue(value)) {
        ini.WriteString(section, key, value);
        QFile written(path);
        OV_FUZZ_CHECK(written.open(QIODevice::ReadOnly));
        OV_FUZZ_CHECK(ov::ProfileValue(written.readAll(), section, key) == value);
    }
    return 0;
}
