// The version record's check, over bytes: shape, signature, announced files, issue time.

#include "Ed25519.h"
#include "Signature.h"
#include "VersionRecord.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

const QByteArray kSystem = "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=3\r\nCurFriendLink=2\r\n";
const QByteArray kHash = Sha256Hex(QByteArray("package bytes"));

QByteArray WithFiles(const QByteArray &files) { return kSystem + "[Files]\r\n" + files; }

TEST(VersionRecord, VerdictFollowsShapeSignatureAndIssueTime)
{
    const ovtest::TestKey key = ovtest::MakeKey(), other = ovtest::MakeKey();
    const QByteArray signedRecord = WithFiles("Issued=1000\r\nPackage=13 " + kHash + "\r\n");
    const QByteArray html = "<html><head><title>Hotel log-in</title></head><body>Please log in</body></html>";
    struct Case {
        const char *name;
        QByteArray record, signature;
        bool allowUnsigned;
        qint64 lastIssued;
        RecordVerdict verdict;
        bool isSigned;
    };
    const Case cases[] = {
        {"an HTML page", html, {}, true, 0, RecordVerdict::NotARecord, false},
        {"a signed HTML page", html, ovtest::SignBase64(key, html), true, 0, RecordVerdict::NotARecord, false},
        {"no System section", "[Other]\r\nCurEdtionID=1.6\r\nCurPriodID=3\r\n", {}, true, 0, RecordVerdict::NotARecord, false},
        {"empty edition", "[System]\r\nCurEdtionID=\r\nCurPriodID=3\r\n", {}, true, 0, RecordVerdict::NotARecord, false},
        {"no issue number", "[System]\r\nCurEdtionID=1.6\r\n", {}, true, 0, RecordVerdict::NotARecord, false},
        {"issue number no number", "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=three\r\n", {}, true, 0,
         RecordVerdict::NotARecord, false},
        {"empty body", "", {}, true, 0, RecordVerdict::NotARecord, false},
        {"unsigned, not allowed", kSystem, {}, false, 0, RecordVerdict::Unsigned, false},
        {"unsigned, allowed", kSystem, {}, true, 0, RecordVerdict::Accepted, false},
        {"signed by another key", signedRecord, ovtest::SignBase64(other, signedRecord), false, 0, RecordVerdict::Unsigned,
         false},
        {"signature of other bytes", signedRecord, ovtest::SignBase64(key, kSystem), false, 0, RecordVerdict::Unsigned, false},
        {"signature not base64", signedRecord, "*not base64*", false, 0, RecordVerdict::Unsigned, false},
        {"one byte changed after signing", QByteArray(signedRecord).replace("1.6", "1.7"),
         ovtest::SignBase64(key, signedRecord), false, 0, RecordVerdict::Unsigned, false},
        {"bad signature where unsigned are allowed", signedRecord, ovtest::SignBase64(other, signedRecord), true, 5000,
         RecordVerdict::Accepted, false},
        {"signed", signedRecord, ovtest::SignBase64(key, signedRecord), false, 0, RecordVerdict::Accepted, true},
        {"signed, as old as the last", signedRecord, ovtest::SignBase64(key, signedRecord), false, 1000,
         RecordVerdict::Accepted, true},
        {"signed, older than the last", signedRecord, ovtest::SignBase64(key, signedRecord), false, 1001,
         RecordVerdict::Replayed, true},
        {"signed, older, unsigned allowed", signedRecord, ovtest::SignBase64(key, signedRecord), true, 1001,
         RecordVerdict::Replayed, true},
        {"signed without issue time", WithFiles("Package=13 " + kHash + "\r\n"),
         ovtest::SignBase64(key, WithFiles("Package=13 " + kHash + "\r\n")), false, 0, RecordVerdict::Malformed, true},
        {"signed with a bad announcement", WithFiles("Issued=1000\r\nPackage=13\r\n"),
         ovtest::SignBase64(key, WithFiles("Issued=1000\r\nPackage=13\r\n")), false, 0, RecordVerdict::Malformed, true},
        {"signed with a negative size", WithFiles("Issued=1000\r\nPackage=-1 " + kHash + "\r\n"),
         ovtest::SignBase64(key, WithFiles("Issued=1000\r\nPackage=-1 " + kHash + "\r\n")), false, 0,
         RecordVerdict::Malformed, true},
    };
    for (const Case &c : cases) {
        const CheckedRecord checked = CheckVersionRecord(c.record, c.signature, {key.publicBase64, c.allowUnsigned, c.lastIssued});
        EXPECT_EQ(static_cast<int>(checked.verdict), static_cast<int>(c.verdict)) << c.name;
        EXPECT_EQ(checked.isSigned, c.isSigned) << c.name;
        if (!c.isSigned) {
            EXPECT_TRUE(checked.files.empty()) << c.name << ": only a signed record announces files";
        }
    }
}

TEST(VersionRecord, SignedRecordAnnouncesItsFilesAndIssueTime)
{
    const ovtest::TestKey key = ovtest::MakeKey();
    const QByteArray hashUpper = kHash.toUpper();
    const QByteArray record = WithFiles("Issued=1797000000\r\nDirectory=4096 " + kHash + "\r\nPackage= 13  " + hashUpper + "\r\n");
    const CheckedRecord checked = CheckVersionRecord(record, ovtest::SignBase64(key, record), {key.publicBase64, false, 0});
    ASSERT_TRUE(checked.Accepted());
    EXPECT_EQ(checked.issued, 1797000000);
    EXPECT_EQ(checked.Announced(kAnnouncedDirectory), (AnnouncedFile{4096, kHash}));
    EXPECT_EQ(checked.Announced(kAnnouncedPackage), (AnnouncedFile{13, kHash}));
    EXPECT_FALSE(checked.Announced(kAnnouncedFriendLinks));
    EXPECT_EQ(AnnouncementLine(kAnnouncedPackage, "package bytes"), "Package=13 " + kHash);
}

} // namespace
