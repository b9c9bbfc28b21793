/*
 * Checks that DirectoryViewState::Read keeps each field the file states validly and falls back to
 * the defaults field by field otherwise, and that Write and Read round-trip. Each case rewrites
 * one state.ini in a temporary folder before reading it. A nested path then checks that Write
 * makes its folder and that an empty open list comes back empty rather than as the defaults.
 */
#include "directory/DirectoryViewState.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace ov;

namespace {

// As a vector: QList's comparison passes a null pointer to memcmp when one side was never allocated.
std::vector<EntryKey> Keys(const QList<EntryKey> &keys) { return {keys.begin(), keys.end()}; }

TEST(DirectoryViewState, KeepsWhatIsWrittenAndFallsBackOnWhatIsNot)
{
    ovtest::TempDir dir;
    const DirectoryViewState defaults;
    struct Case {
        const char *name;
        QByteArray file; // empty: no file
        int width;
        QList<EntryKey> open;
    };
    // The word case keeps 5 and drops x, so the open list is filtered item by item rather than
    // rejected whole; an empty Open line yields an empty list, not the defaults.
    const Case cases[] = {
        {"no file", {}, defaults.width, defaults.open},
        {"both kept", "[Directory]\nWidth=340\nOpen=-1, 17,42\n", 340, {-1, 17, 42}},
        {"nothing open", "[Directory]\nWidth=340\nOpen=\n", 340, {}},
        {"a width out of range", "[Directory]\nWidth=20\n", defaults.width, defaults.open},
        {"words, not numbers", "[Directory]\nWidth=wide\nOpen=x,5\n", defaults.width, {5}},
        {"not a settings file", QByteArray("\xff\xfe\x00garbage", 10), defaults.width, defaults.open},
    };
    for (const Case &c : cases) {
        const QString path = dir.File("state.ini");
        // Removed before every case so a file left by the previous case is never read where this
        // case wants none or its own.
        QFile::remove(path);
        if (!c.file.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        const DirectoryViewState read = DirectoryViewState::Read(path);
        EXPECT_EQ(read.width, c.width) << c.name;
        EXPECT_EQ(Keys(read.open), Keys(c.open)) << c.name;
    }

    const QString path = dir.File("sub/state.ini"); // its folder is made on the way
    DirectoryViewState{288, {-2, 7}}.Write(path);
    const DirectoryViewState back = DirectoryViewState::Read(path);
    EXPECT_EQ(back.width, 288);
    EXPECT_EQ(Keys(back.open), (std::vector<EntryKey>{-2, 7}));
    DirectoryViewState{300, {}}.Write(path);
    EXPECT_TRUE(DirectoryViewState::Read(path).open.isEmpty()) << "nothing open stays nothing open";
    // An empty path reads as no file at all, giving the defaults.
    EXPECT_EQ(Keys(DirectoryViewState::Read(QString()).open), Keys(defaults.open)) << "no file kept: the defaults";
}

} // namespace
