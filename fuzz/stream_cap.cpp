// A body of any bytes arriving in pieces of any sizes, under any cap, written as the download writer
// writes it: the file holds exactly the pieces taken, in order; every piece is taken while the body
// stays within the cap, and the first piece past it is refused and ends the body.

#include "FuzzSupport.h"
#include "platform/HttpClient.h"
#include "settings/SafeFile.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const qint64 cap = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange<qint64>(0, 4096);
    const QString path = ovfuzz::Scratch() + QStringLiteral("stream");
    QByteArray taken, offered;
    bool refused = false;
    {
        ov::StreamFile file(path);
        const ov::CappedSink::Sink write = [&](const char *p, size_t n) { return file.Write(p, n); };
        ov::CappedSink body(write, cap);
        while (in.remaining_bytes() > 0 && !refused) {
            const std::string piece = in.ConsumeRandomLengthString(512);
            offered.append(piece.data(), qsizetype(piece.size()));
            if (body.Accept(piece.data(), piece.size()))
                taken.append(piece.data(), qsizetype(piece.size()));
            else
                refused = true;
        }
        OV_FUZZ_CHECK(body.TooLarge() == refused);
        file.Finish();
        file.Keep();
    }
    OV_FUZZ_CHECK(cap < 0 || taken.size() <= cap);
    OV_FUZZ_CHECK(refused == (cap >= 0 && offered.size() > cap));
    QFile written(path);
    OV_FUZZ_CHECK(written.open(QIODevice::ReadOnly) && written.readAll() == taken);
    return 0;
}
