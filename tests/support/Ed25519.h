#pragma once
// Test keys and signatures in the forms the version record and Servers.ini carry (base64 of raw bytes).

#include <QByteArray>

namespace ovtest {

struct TestKey {
    QByteArray privateSeed; // raw 32 bytes
    QByteArray publicBase64;
};

TestKey MakeKey();
// One key for the whole run, made at first use: for callers that sign many times, such as fuzz targets.
const TestKey &RunKey();
QByteArray SignBase64(const TestKey &key, const QByteArray &data);

} // namespace ovtest
