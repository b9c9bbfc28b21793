// A version record and its signature of any bytes: a record counts as signed only with a valid
// signature of its exact bytes, the real signature of one record never vouches for another, only a
// signed record announces files, and an accepted signed record is never older than the last one,
// never issued further ahead of the clock than the tolerance, and never past its expiry.

#include "Ed25519.h"
#include "FuzzSupport.h"
#include "Signature.h"
#include "VersionRecord.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

const QByteArray kRecord = "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=2\r\n[Files]\r\nIssued=1700000000\r\nExpires=1702592000\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    ov::RecordTrust trust{ovtest::RunKey().publicBase64, in.ConsumeBool(), in.ConsumeIntegral<qint64>()};
    trust.now = in.ConsumeIntegralInRange<qint64>(0, qint64(1) << 40);
    trust.tolerance = in.ConsumeIntegralInRange<qint64>(0, qint64(1) << 30);
    const bool genuine = in.ConsumeBool();
    static const QByteArray kGenuine = ovtest::SignBase64(ovtest::RunKey(), kRecord);
    const std::string fuzzed = in.ConsumeRandomLengthString(128);
    const QByteArray signature = genuine ? kGenuine : QByteArray(fuzzed.data(), qsizetype(fuzzed.size()));
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray record(rest.data(), qsizetype(rest.size()));

    const ov::CheckedRecord checked = ov::CheckVersionRecord(record, signature, trust);
    if (checked.isSigned) {
        OV_FUZZ_CHECK(ov::VerifySignature(record, signature, trust.publicKey));
        OV_FUZZ_CHECK(!genuine || record == kRecord);
    }
    OV_FUZZ_CHECK(checked.isSigned || checked.files.empty());
    OV_FUZZ_CHECK(!checked.Accepted() || checked.isSigned || trust.allowUnsigned);
    if (checked.Accepted() && checked.isSigned) {
        OV_FUZZ_CHECK(checked.issued >= trust.lastIssued);
        OV_FUZZ_CHECK(checked.issued - trust.now <= trust.tolerance);
        OV_FUZZ_CHECK(trust.now <= checked.expires && checked.issued < checked.expires);
    }
    for (const auto &[name, file] : checked.files)
        OV_FUZZ_CHECK(file.size >= 0 && file.sha256.size() == 64);
    return 0;
}
