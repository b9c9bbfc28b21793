// A version record of any bytes, checked with a valid signature of exactly those bytes (the harness
// signs what it is fed with the test key), a fuzzed signature, or the real signature of another record.
// A record counts as signed only with a valid signature of its exact bytes, every record signed with the
// key counts as signed, only a signed record announces files and each announcement is the line its
// [Files] section holds, and an accepted signed record is never older than the last one, never issued
// further ahead of the clock than the tolerance, and never past its expiry.

#include "support/Ed25519.h"
#include "FuzzSupport.h"
#include "settings/ProfileFile.h"
#include "settings/Signature.h"
#include "settings/VersionRecord.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

const QByteArray kRecord = "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=2\r\n[Files]\r\nIssued=1700000000\r\nExpires=1702592000\r\n";

enum class Signer { Ours, Fuzzed, Transplanted };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    ov::RecordTrust trust{ovtest::RunKey().publicBase64, in.ConsumeBool(), in.ConsumeIntegral<qint64>()};
    trust.now = in.ConsumeIntegralInRange<qint64>(0, qint64(1) << 40);
    trust.tolerance = in.ConsumeIntegralInRange<qint64>(0, qint64(1) << 30);
    const auto signer = static_cast<Signer>(in.ConsumeIntegralInRange(0, 2));
    const std::string fuzzed = signer == Signer::Fuzzed ? in.ConsumeRandomLengthString(128) : std::string();
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray record(rest.data(), qsizetype(rest.size()));
    static const QByteArray kGenuine = ovtest::SignBase64(ovtest::RunKey(), kRecord);
    QByteArray signature;
    switch (signer) {
    case Signer::Ours: signature = ovtest::SignBase64(ovtest::RunKey(), record); break;
    case Signer::Fuzzed: signature = QByteArray(fuzzed.data(), qsizetype(fuzzed.size())); break;
    case Signer::Transplanted: signature = kGenuine; break;
    }

    const ov::CheckedRecord checked = ov::CheckVersionRecord(record, signature, trust);
    if (checked.isSigned) {
        OV_FUZZ_CHECK(ov::VerifySignature(record, signature, trust.publicKey));
        OV_FUZZ_CHECK(signer != Signer::Transplanted || record == kRecord);
    }
    OV_FUZZ_CHECK(signer != Signer::Ours || checked.isSigned || checked.verdict == ov::RecordVerdict::NotARecord);
    OV_FUZZ_CHECK(checked.isSigned || checked.files.empty());
    OV_FUZZ_CHECK(!checked.Accepted() || checked.isSigned || trust.allowUnsigned);
    if (checked.Accepted() && checked.isSigned) {
        OV_FUZZ_CHECK(checked.issued >= trust.lastIssued);
        OV_FUZZ_CHECK(checked.issued - trust.now <= trust.tolerance);
        OV_FUZZ_CHECK(trust.now <= checked.expires && checked.issued < checked.expires);
    }
    for (const auto &[name, file] : checked.files) {
        OV_FUZZ_CHECK(file.size >= 0 && file.sha256.size() == 64 && file.sha256 == file.sha256.toLower());
        const QList<QByteArray> parts =
            ov::ProfileValue(record, "Files", name).value_or(QByteArray()).simplified().split(' ');
        OV_FUZZ_CHECK(parts.size() == 2 && parts[0].toLongLong() == file.size && parts[1].toLower() == file.sha256);
    }
    return 0;
}
