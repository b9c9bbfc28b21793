// A downloaded file of any bytes against the announcement the signing tool writes for it: the check
// after a download takes exactly the announced content, and refuses the same bytes cut, grown or with
// any byte changed, and any other announced size or hash.

#include "support/Ed25519.h"
#include "FuzzSupport.h"
#include "settings/Signature.h"
#include "settings/VersionRecord.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int change = in.ConsumeIntegralInRange(0, 3); // none, cut, grow, flip a byte
    const size_t at = in.ConsumeIntegral<uint16_t>();
    const qint64 claimedSize = in.ConsumeIntegral<qint64>();
    const std::string fuzzedHash = in.ConsumeRandomLengthString(80);
    const std::string body = in.ConsumeRemainingBytesAsString();
    const QByteArray announcedContent(body.data(), qsizetype(body.size()));

    // The announcement as it travels: written by the signing tool, signed, read back by the record check.
    const QByteArray record = "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=2\r\n[Files]\r\nIssued=1700000000\r\n"
                              "Expires=1702592000\r\n"
                              + ov::AnnouncementLine(ov::kAnnouncedDirectory, announcedContent) + "\r\n";
    ov::RecordTrust trust{ovtest::RunKey().publicBase64};
    trust.now = 1700000000;
    const ov::CheckedRecord checked =
        ov::CheckVersionRecord(record, ovtest::SignBase64(ovtest::RunKey(), record), trust);
    OV_FUZZ_CHECK(checked.Accepted());
    const auto announced = checked.Announced(ov::kAnnouncedDirectory);
    OV_FUZZ_CHECK(announced && announced->size == announcedContent.size());

    QByteArray arrived = announcedContent;
    if (change == 1 && !arrived.isEmpty())
        arrived.truncate(qsizetype(at % size_t(arrived.size())));
    else if (change == 2)
        arrived.insert(arrived.isEmpty() ? 0 : qsizetype(at % size_t(arrived.size() + 1)), 'x');
    else if (change == 3 && !arrived.isEmpty())
        arrived[qsizetype(at % size_t(arrived.size()))] ^= 0x01;
    const QString path = ovfuzz::Scratch() + QStringLiteral("download");
    ovfuzz::Store(path, arrived);
    OV_FUZZ_CHECK(ov::MatchesAnnouncement(path, *announced) == (arrived == announcedContent));

    // Any other announcement of the same bytes is refused.
    const ov::AnnouncedFile other{claimedSize, QByteArray(fuzzedHash.data(), qsizetype(fuzzedHash.size()))};
    OV_FUZZ_CHECK(ov::MatchesAnnouncement(path, other)
                  == (other.size == arrived.size() && other.sha256 == ov::Sha256Hex(arrived)));
    return 0;
}
