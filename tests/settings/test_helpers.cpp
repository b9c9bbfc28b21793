/*
 * Checks small settings helpers against fixed tables: splitting bytes at a marker, naming a
 * weekday, locating the executable's folder, and loading server settings from a data-folder
 * Servers.ini, then a shipped one, then built-in defaults. It also checks choosing the data
 * folder, seeding it and finding shared files. Each test builds its own folders with
 * ovtest::TempDir, so no case reads or writes a real install. The helpers that fill an
 * out-parameter are preset to "kept", so a case can tell a value left untouched from one set to
 * empty.
 */
#include "settings/AppDir.h"
#include "settings/GlobalUnit.h"
#include "settings/Servers.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// One row of the marker table: the input, the marker, and what TextAfter and TextBefore must leave
// in their out-parameters, where "kept" means the call did not touch them.
struct MarkerCase {
    QByteArray text, marker, after, before;
};

TEST(TextHelpers, TakeTheTextAroundTheFirstMarkerOrKeepThePreviousValue)
{
    // Worked row: "a=b=c" with "=" splits at the first '=', giving "b=c" after and "a" before. A
    // marker at either end still matches and leaves one side empty. A miss, an empty marker or
    // empty text leaves both values as they were.
    const std::vector<MarkerCase> cases = {
        {"a=b=c", "=", "b=c", "a"},
        {"a=b=c", ";", "kept", "kept"},
        {"=abc", "=", "abc", ""},
        {"abc=", "=", "", "abc"},
        {"abc", "", "kept", "kept"},
        {"", "=", "kept", "kept"},
        {"x<a href=\"y\">", "<a href=\"", "y\">", "x"},
        {"ABC", "b", "kept", "kept"}, // case-sensitive
        {"\xD6\xD0=\xCE\xC4", "=", "\xCE\xC4", "\xD6\xD0"},
    };
    for (const MarkerCase &c : cases) {
        // Both start as "kept" on every row, so a row expecting "" really proves the helper wrote
        // an empty value.
        QByteArray after = "kept", before = "kept";
        TextAfter(c.text, c.marker, after);
        TextBefore(c.text, c.marker, before);
        // Text and marker go into the failure message so the failing row can be found in the
        // table.
        EXPECT_EQ(after, c.after) << c.text.toStdString() << " / " << c.marker.toStdString();
        EXPECT_EQ(before, c.before) << c.text.toStdString() << " / " << c.marker.toStdString();
    }
}

TEST(WeekName, NamesTheSevenDaysAndKeepsTheValueOutsideThem)
{
    // Entry d of this array is what GetWeekName must give for day d, counting from 0.
    const char16_t *names[] = {u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"};
    for (int d = 0; d < 7; ++d) {
        QString name;
        GetWeekName(d, name);
        EXPECT_EQ(name, QString::fromUtf16(names[d]));
    }
    // Just below, just above and far past the range 0..6, the string must stay as the caller had
    // it.
    for (int d : {-1, 7, 100}) {
        QString name = QStringLiteral("kept");
        GetWeekName(d, name);
        EXPECT_EQ(name, QStringLiteral("kept"));
    }
}

TEST(AppDir, IsTheExecutablesFolderWithTrailingSlash)
{
    const QString dir = GetAppDir();
    EXPECT_TRUE(dir.endsWith(QLatin1Char('/')));
    // The folder of the running executable plus exactly one '/', so the result is absolute.
    EXPECT_EQ(dir, QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1Char('/'));
    // Appending a file name must already give the path QFileInfo would normalise it to, so there
    // is no doubled slash.
    EXPECT_EQ(dir + QStringLiteral("SysOption.orv"), QFileInfo(dir + QStringLiteral("SysOption.orv")).absoluteFilePath());
}

TEST(Servers, DefaultsAreOverriddenByServersIni)
{
    ovtest::TempDir dir;
    // The folder has no Servers.ini yet, so every field must equal a default-constructed
    // ServerConfig; 30000 ms is pinned as the default sleep delay.
    const ServerConfig defaults = ServerConfig::Load(AppPaths::Portable(dir.Path()));
    EXPECT_EQ(defaults.HomePage(), ServerConfig{}.HomePage());
    EXPECT_EQ(defaults.pageSleepDelayMs, 30000);

    // Section and key names differ in case from the other test ("servers", "website"), so lookup
    // must ignore case.
    ovtest::WriteAll(dir.File("Servers.ini"),
                     "[servers]\r\nUpdateServer=http://127.0.0.1:8080/\r\nwebsite=http://127.0.0.1:8081\r\n"
                     "[Memory]\r\nPageSleepDelay=250\r\n[Refresh]\r\nPerHost=2\r\n");
    const ServerConfig c = ServerConfig::Load(AppPaths::Portable(dir.Path()));
    // The update server loses its trailing slash, while HomePage gains one for a site given
    // without it.
    EXPECT_EQ(c.updateServer, QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(c.HomePage(), QStringLiteral("http://127.0.0.1:8081/"));
    // A key the file does not name keeps its default.
    EXPECT_EQ(c.forumSite, ServerConfig{}.forumSite);
    EXPECT_EQ(c.pageSleepDelayMs, 250);
    EXPECT_EQ(c.refreshPerHost, 2);
}

TEST(Servers, TheDataFoldersFileComesFirstKeyByKeyThenTheShippedOne)
{
    // share plays the shipped copy and data the user's own folder.
    ovtest::TempDir data, share;
    ovtest::WriteAll(share.File("Servers.ini"), "[Servers]\r\nUpdateServer=http://shipped:1\r\nWebSite=http://shipped:2\r\n"
                                                "ForumSite=http://shipped:3\r\n[Update]\r\nPublicKey=shippedkey\r\n");
    // The user's file sets UpdateServer and leaves WebSite empty; every key it leaves unset or
    // empty comes from the shipped file.
    ovtest::WriteAll(data.File("Servers.ini"), "[Servers]\r\nUpdateServer=http://own:1\r\nWebSite=\r\n");
    // The program folder does not exist, so only the data and share folders can supply values.
    const AppPaths paths{QStringLiteral("/nonexistent/"), data.Path(), share.Path()};
    const ServerConfig c = ServerConfig::Load(paths);
    EXPECT_EQ(c.updateServer, QStringLiteral("http://own:1"));
    EXPECT_EQ(c.webSite, QStringLiteral("http://shipped:2")) << "an empty value of the user's file names nothing";
    EXPECT_EQ(c.forumSite, QStringLiteral("http://shipped:3"));
    // Neither file names localSite, so it keeps its default.
    EXPECT_EQ(c.localSite, ServerConfig{}.localSite);
    // ReadServersValue looks up any section and key in the same order, returning the given default
    // when neither file has it.
    EXPECT_EQ(ReadServersValue(paths, "Update", "PublicKey", "default"), "shippedkey");
    EXPECT_EQ(ReadServersValue(paths, "Update", "Missing", "default"), "default");
}

// A folder with the given permission bits for the length of a test.
class ModeFolder {
public:
    // TempDir has already made the folder, so its mode can be set at once.
    explicit ModeFolder(QFileDevice::Permissions mode) { QFile::setPermissions(dir_.Path(), mode); }
    // Gives the owner read, write and search back before dir_ is destroyed, so TempDir's clean-up
    // can delete the folder's entries.
    ~ModeFolder() { QFile::setPermissions(dir_.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }
    QString Path() const { return dir_.Path(); }

private:
    // Destroyed after the destructor body, that is, after the bits are restored.
    ovtest::TempDir dir_;
};

TEST(DataFolder, AWritableProgramFolderHoldsTheDataOtherwiseTheUsersDataFolderDoes)
{
    const auto rwx = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // rx grants write to nobody, so a folder with these bits is read-only even for its owner.
    const auto rx = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // Every folder starts writable so files can be put in; the two "with" folders are made
    // read-only once filled.
    ModeFolder writable(rwx), readOnly(rx), prefix(rwx), readOnlyWithOptions(rwx), readOnlyWithDirectory(rwx);
    // An options file in the program folder marks it as already holding the user's settings.
    ovtest::WriteAll(readOnlyWithOptions.Path() + "SysOption.orv", "[Normal]\r\nIsHide=0\r\n");
    QDir().mkpath(readOnlyWithDirectory.Path() + "data");
    // A data directory alone, as shipped, does not count as the user's data: that case still
    // expects the XDG folder.
    ovtest::WriteAll(readOnlyWithDirectory.Path() + "data/Orvane.dat", "a directory");
    for (const ModeFolder *held : {&readOnlyWithOptions, &readOnlyWithDirectory})
        QFile::setPermissions(held->Path(), rx);
    // lib/<name> with share/<name> beside it looks like an installed tree, which is expected to
    // send the data elsewhere even though its owner may write it.
    QDir().mkpath(prefix.Path() + "lib/orvane");
    QDir().mkpath(prefix.Path() + "share/orvane");
    struct Case {
        const char *what;
        QString programDir, xdgDataHome, home, expected;
    };
    // Traced rules: a writable program folder is returned with one trailing slash. Otherwise an
    // absolute XDG_DATA_HOME gets the program's folder name appended, so "/x/data" and "/x/data/"
    // give the same result. An empty or relative XDG_DATA_HOME falls back to home plus
    // "/.local/share/".
    const std::vector<Case> cases = {
        {"writable program folder", writable.Path(), "/x/data", "/home/u", writable.Path()},
        {"writable, given without the slash", writable.Path().chopped(1), "/x/data", "/home/u", writable.Path()},
        {"read-only program folder", readOnly.Path(), "/x/data", "/home/u", "/x/data/Orvane/"},
        // another folder would start empty, as a first run does, and the user's data would part ways
        {"read-only program folder that holds the user's options", readOnlyWithOptions.Path(), "/x/data", "/home/u",
         readOnlyWithOptions.Path()},
        {"read-only copy as it came, with its directory", readOnlyWithDirectory.Path(), "/x/data", "/home/u",
         "/x/data/Orvane/"},
        {"read-only, XDG_DATA_HOME with a slash", readOnly.Path(), "/x/data/", "/home/u", "/x/data/Orvane/"},
        {"read-only, XDG_DATA_HOME unset", readOnly.Path(), "", "/home/u", "/home/u/.local/share/Orvane/"},
        {"read-only, XDG_DATA_HOME relative", readOnly.Path(), "data", "/home/u", "/home/u/.local/share/Orvane/"},
        {"missing program folder", "/nonexistent/orvane/", "/x/data", "/home/u", "/x/data/Orvane/"},
        {"installed tree that root may write", prefix.Path() + "lib/orvane/", "/x/data", "/home/u", "/x/data/Orvane/"},
    };
    // Each case's description goes with its failure.
    for (const Case &c : cases)
        EXPECT_EQ(ChooseDataDir(c.programDir, c.xdgDataHome, c.home), c.expected) << c.what;
}

TEST(DataFolder, SeedingCopiesWhatIsMissingAndNeverOverwrites)
{
    // seed plays the shipped copy and data the user's folder.
    ovtest::TempDir seed, data;
    QDir().mkpath(seed.File("data"));
    ovtest::WriteAll(seed.File("SysInfo.tbk"), "seeded record");
    ovtest::WriteAll(seed.File("data/Orvane.dat"), "seeded directory");
    // The user already has a SysInfo.tbk, which seeding must leave alone.
    ovtest::WriteAll(data.File("SysInfo.tbk"), "the user's record");

    // Copies from seed only what data lacks, including the nested data folder and its file.
    SeedDataDir(seed.Path(), data.Path());
    EXPECT_EQ(ovtest::ReadAll(data.File("SysInfo.tbk")), "the user's record");
    EXPECT_EQ(ovtest::ReadAll(data.File("data/Orvane.dat")), "seeded directory");

    // A seed folder that does not exist must return without touching data.
    SeedDataDir(seed.File("missing"), data.Path()); // nothing to seed from is no error
    // Still two entries, SysInfo.tbk and the data folder, so the second call added nothing.
    EXPECT_EQ(QDir(data.Path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

TEST(DataFolder, InstalledProgramsFindTheirSharedFilesBesideLib)
{
    ovtest::TempDir prefix;
    QDir().mkpath(prefix.File("lib/orvane"));
    QDir().mkpath(prefix.File("lib/other"));
    QDir().mkpath(prefix.File("share/orvane"));
    // A lib folder with a share folder of the same name beside it resolves to that share folder.
    EXPECT_EQ(ChooseShareDir(prefix.File("lib/orvane/")), prefix.File("share/orvane/"));
    // A lib folder with no matching share folder is returned unchanged.
    EXPECT_EQ(ChooseShareDir(prefix.File("lib/other/")), prefix.File("lib/other/")) << "not our installed layout";
    // Once the share folder is removed, the same lib folder is treated as a portable copy.
    QDir(prefix.File("share/orvane")).removeRecursively();
    EXPECT_EQ(ChooseShareDir(prefix.File("lib/orvane/")), prefix.File("lib/orvane/")) << "a portable copy";
}

} // namespace
