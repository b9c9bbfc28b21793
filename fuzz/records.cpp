// Options and version records of any bytes: read without fault, and what is written reads back the
// same — every flag and number, and the texts unless the file quoted them.

#include "FuzzSupport.h"
#include "settings/GlobalOption.h"

namespace {

// A text the reader gives back as written: the reader drops blanks (a CR among them) around a value and
// one pair of quotes, so what only quotes kept at a value's ends is lost when written back bare.
bool Plain(const QByteArray &v)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    return v.isEmpty() || (!blank(v.front()) && !blank(v.back()) && v.front() != '"' && v.front() != '\'');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString dir = ovfuzz::Scratch();
    for (const char *name : {"SysOption.orv", "SysInfo.tbk", "SysInfoNew.tbk"})
        ovfuzz::Store(dir + QLatin1String(name), file);

    ov::TUpdateConfig fresh(dir);
    fresh.ReadNewVersionInfo();

    ov::TGlobalOption o(dir, QByteArray("http://home/"));
    o.ReadOptions();
    o.ReadDeskTopLink();
    o.ReadVersionInfo();
    o.WriteOptions();
    o.WriteDeskTopLink();
    o.WritePriodID();
    o.WriteFriendLink();
    ov::TGlobalOption again(dir, QByteArray("http://home/"));
    again.ReadOptions();
    again.ReadDeskTopLink();
    again.ReadVersionInfo();
    OV_FUZZ_CHECK(again.AutoRun == o.AutoRun && again.SaveFile == o.SaveFile && again.QuitOK == o.QuitOK);
    OV_FUZZ_CHECK(again.IsSetURL == o.IsSetURL && again.IsPutMemory == o.IsPutMemory);
    OV_FUZZ_CHECK(again.IsFristRun == o.IsFristRun && again.IsHide == o.IsHide);
    OV_FUZZ_CHECK(again.PutMemoryTime == o.PutMemoryTime && again.CreateDeskTopLink == o.CreateDeskTopLink);
    OV_FUZZ_CHECK(again.PriodID == o.PriodID && again.SoftID == o.SoftID && again.FriendLink == o.FriendLink);
    OV_FUZZ_CHECK(again.OldDataID == o.OldDataID);
    OV_FUZZ_CHECK(!Plain(o.SetURL) || again.SetURL == o.SetURL);
    OV_FUZZ_CHECK(!Plain(o.EdtionID) || again.EdtionID == o.EdtionID);
    return 0;
}
