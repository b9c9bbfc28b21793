// Data, signatures and keys of any bytes: only the one package really signed is ever accepted, and
// malformed base64 of any length is simply not valid.

#include "support/Ed25519.h"
#include "FuzzSupport.h"
#include "settings/Signature.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

const QByteArray kSigned = "#!/bin/sh\necho signed package\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string package = in.ConsumeRandomLengthString(256);
    const std::string signature = in.ConsumeRandomLengthString(256);
    const std::string key = in.ConsumeRemainingBytesAsString();
    const QByteArray p(package.data(), qsizetype(package.size()));
    const QByteArray s(signature.data(), qsizetype(signature.size()));
    const QByteArray k(key.data(), qsizetype(key.size()));

    // With the real key, a fuzzed signature of the signed package or of a fuzzed package.
    if (ov::VerifySignature(p, s, ovtest::RunKey().publicBase64))
        OV_FUZZ_CHECK(p == kSigned);
    // The real signature of the signed package, moved onto a fuzzed package.
    static const QByteArray genuine = ovtest::SignBase64(ovtest::RunKey(), kSigned);
    OV_FUZZ_CHECK(ov::VerifySignature(p, genuine, ovtest::RunKey().publicBase64) == (p == kSigned));
    // Any key at all.
    ov::VerifySignature(kSigned, s, k);
    return 0;
}
