// The version record's check, over bytes: shape, signature, announced files, issue and expiry times;
// and the order of editions.

#include "settings/Signature.h"
#include "settings/VersionRecord.h"
#include "support/Ed25519.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Holds a non-empty edition and a numeric issue number, which the "empty edition" and "no issue
// number" cases show a record needs.
const QByteArray kSystem = "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=3\r\nCurFriendLink=2\r\n";
// Hash of the bytes "package bytes", whose length of 13 is the size the records announce.
const QByteArray kHash = Sha256Hex(QByteArray("package bytes"));

// Adds a [Files] section after kSystem; Issued, Expires and each announcement line go in it.
QByteArray WithFiles(const QByteArray &files) { return kSystem + "[Files]\r\n" + files; }

// The clock every case is judged at; records are issued around it.
constexpr qint64 kNow = 1800000000;

// Trust for a case: the key's public part, whether unsigned records pass, the floor on issue time,
// the clock kNow, and 3600 seconds allowed for a record issued ahead of the clock.
RecordTrust Trust(const ovtest::TestKey &key, bool allowUnsigned, qint64 lastIssued)
{
    return RecordTrust{key.publicBase64, allowUnsigned, lastIssued, kNow, 3600};
}

TEST(VersionRecord, VerdictFollowsShapeSignatureAndIssueTime)
{
    const ovtest::TestKey key = ovtest::MakeKey(), other = ovtest::MakeKey();
    // Issued=1000 is far below kNow, yet it passes while the floor is 0 or 1000; only a floor
    // above it rejects the record.
    const QByteArray signedRecord = WithFiles("Issued=1000\r\nExpires=1900000000\r\nPackage=13 " + kHash + "\r\n");
    const QByteArray html = "<html><head><title>Hotel log-in</title></head><body>Please log in</body></html>";
    struct Case {
        const char *name;
        QByteArray record, signature;
        bool allowUnsigned;
        qint64 lastIssued;
        RecordVerdict verdict;
        bool isSigned;
    };
    // Traced order: a body without a [System] section holding an edition and a numeric issue
    // number is NotARecord, even when signed. A missing, foreign, damaged or mismatching signature
    // gives Unsigned. Where unsigned records are allowed it gives Accepted, but the record counts
    // as unsigned and its issue time is not held to the floor. A signed record lacking Issued or
    // Expires, expiring at or before its issue, or with a bad announcement is Malformed. One
    // issued below the floor is Replayed, even when unsigned records are allowed.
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
        {"signed with a bad announcement", WithFiles("Issued=1000\r\nExpires=1900000000\r\nPackage=13\r\n"),
         ovtest::SignBase64(key, WithFiles("Issued=1000\r\nExpires=1900000000\r\nPackage=13\r\n")), false, 0,
         RecordVerdict::Malformed, true},
        {"signed with a negative size", WithFiles("Issued=1000\r\nExpires=1900000000\r\nPackage=-1 " + kHash + "\r\n"),
         ovtest::SignBase64(key, WithFiles("Issued=1000\r\nExpires=1900000000\r\nPackage=-1 " + kHash + "\r\n")), false, 0,
         RecordVerdict::Malformed, true},
        {"signed without expiry", WithFiles("Issued=1000\r\n"), ovtest::SignBase64(key, WithFiles("Issued=1000\r\n")), false,
         0, RecordVerdict::Malformed, true},
        {"signed, expiring before its issue", WithFiles("Issued=1000\r\nExpires=1000\r\n"),
         ovtest::SignBase64(key, WithFiles("Issued=1000\r\nExpires=1000\r\n")), false, 0, RecordVerdict::Malformed, true},
    };
    for (const Case &c : cases) {
        const CheckedRecord checked = CheckVersionRecord(c.record, c.signature, Trust(key, c.allowUnsigned, c.lastIssued));
        // Compared as ints so a mismatch prints as numbers.
        EXPECT_EQ(static_cast<int>(checked.verdict), static_cast<int>(c.verdict)) << c.name;
        EXPECT_EQ(checked.isSigned, c.isSigned) << c.name;
        if (!c.isSigned) {
            // Files announced by a record count only when its signature checks out.
            EXPECT_TRUE(checked.files.empty()) << c.name << ": only a signed record announces files";
        }
    }
}

TEST(VersionRecord, SignedRecordAnnouncesItsFilesAndIssueTime)
{
    const ovtest::TestKey key = ovtest::MakeKey();
    // The uppercase hash must come back equal to kHash.
    const QByteArray hashUpper = kHash.toUpper();
    // Blanks around the size are dropped, and Expires equal to kNow still passes.
    const QByteArray record = WithFiles("Issued=1797000000\r\nExpires=1800000000\r\nDirectory=4096 " + kHash
                                        + "\r\nPackage= 13  " + hashUpper + "\r\n");
    const CheckedRecord checked = CheckVersionRecord(record, ovtest::SignBase64(key, record), Trust(key, false, 0));
    ASSERT_TRUE(checked.Accepted());
    EXPECT_EQ(checked.issued, 1797000000);
    EXPECT_EQ(checked.expires, 1800000000);
    // Each announcement yields its size and hash under the name looked up.
    EXPECT_EQ(checked.Announced(kAnnouncedDirectory), (AnnouncedFile{4096, kHash}));
    EXPECT_EQ(checked.Announced(kAnnouncedPackage), (AnnouncedFile{13, kHash}));
    // A name the record does not announce gives an empty result.
    EXPECT_FALSE(checked.Announced(kAnnouncedFriendLinks));
    // AnnouncementLine builds the line a record would carry for given bytes: their size, a blank,
    // their hash.
    EXPECT_EQ(AnnouncementLine(kAnnouncedPackage, "package bytes"), "Package=13 " + kHash);
}

// A record is taken from its issue time up to the tolerance ahead of our clock, until the second it
// expires; the floor holds however fresh a record is.
TEST(VersionRecord, IssueAndExpiryTimesBoundWhenARecordIsTaken)
{
    const ovtest::TestKey key = ovtest::MakeKey();
    const qint64 tolerance = 3600;
    struct Case {
        const char *name;
        qint64 issued, expires, lastIssued;
        RecordVerdict verdict;
    };
    // Traced bounds: an issue time up to kNow + 3600 passes and one second more is FromFuture.
    // Expires equal to kNow passes and kNow - 1 is Expired. An issue time below the floor gives
    // Replayed, and that verdict wins over Expired for a record that is both.
    const Case cases[] = {
        {"current", kNow - 60, kNow + 60, 0, RecordVerdict::Accepted},
        {"issued at the edge of the tolerance", kNow + tolerance, kNow + 2 * tolerance, 0, RecordVerdict::Accepted},
        {"issued a second past the tolerance", kNow + tolerance + 1, kNow + 2 * tolerance, 0, RecordVerdict::FromFuture},
        {"issued in 2100", 4102444800, 4102444800 + 60, 0, RecordVerdict::FromFuture},
        {"expiring this second", kNow - 60, kNow, 0, RecordVerdict::Accepted},
        {"expired a second ago", kNow - 60, kNow - 1, 0, RecordVerdict::Expired},
        {"expired long ago, and older than the floor", 978307200, 978307200 + 60, kNow - 3600, RecordVerdict::Replayed},
        {"current, but older than the floor", kNow - 60, kNow + 60, kNow - 59, RecordVerdict::Replayed},
    };
    for (const Case &c : cases) {
        const QByteArray record = WithFiles("Issued=" + QByteArray::number(c.issued) + "\r\nExpires="
                                            + QByteArray::number(c.expires) + "\r\n");
        // Every record is signed with the trusted key, so only its times and the floor decide the
        // verdict.
        const CheckedRecord checked = CheckVersionRecord(record, ovtest::SignBase64(key, record),
                                                         RecordTrust{key.publicBase64, false, c.lastIssued, kNow, tolerance});
        // Compared by name so a failure shows which verdict came back.
        EXPECT_EQ(VerdictName(checked.verdict), std::string(VerdictName(c.verdict))) << c.name;
    }
}

TEST(VersionRecord, EditionsCompareAsDottedNumbers)
{
    struct Case {
        const char *a, *b;
        int order;
    } const cases[] = {
        {"1.6", "1.5", 1},   {"1.10", "1.9", 1},  {"2", "1.99", 1},   {"1.5", "1.5", 0},   {"1.5", "1.5.0", 0},
        {"1.5.1", "1.5", 1}, {"1.0", "1.5", -1},  {" 1.6 ", "1.5", 1}, {"1.5a", "1.0", -1}, {"", "1.0", -1},
        {"1..5", "1.0", -1}, {"abc", "abc", 0},   {"1.5", "x", 1},    {"99999999999999999999", "1", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CompareEditions(c.a, c.b), c.order) << c.a << " against " << c.b;
        // Swapping the arguments must flip the sign, so each row also checks the reverse order.
        EXPECT_EQ(CompareEditions(c.b, c.a), -c.order) << c.b << " against " << c.a;
    }
}

} // namespace
