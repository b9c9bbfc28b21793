// The built Orvane started from a temporary application folder, as a user starts it.

#include "settings/GlobalOption.h"
#include "settings/ProfileFile.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "tools/directory/DirectoryFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

using namespace ovtest;

namespace {

const QString kCaption = QString::fromUtf16(u"Orvane V1.5 Beta1  -  IT聚合专家");

class OrvaneProgram : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(app_.File("data"));
        ov::tools::WriteDirectoryFile(app_.File("data/Orvane.dat"),
                                      {{1, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://127.0.0.1:9/t"), 3}});
        // pages and downloads stay on this machine, where nothing answers
        WriteAll(app_.File("Servers.ini"), "[Servers]\r\nUpdateServer=http://127.0.0.1:9\r\nWebSite=http://127.0.0.1:9\r\n");
    }

    std::unique_ptr<ProgramRun> Start(const QStringList &args = {})
    {
        return std::make_unique<ProgramRun>(QStringLiteral(ORVANE_BIN), app_.Path(), sandbox_.Path(), args);
    }

    QByteArray Option(const char *key) const
    {
        return ov::ProfileFile(app_.File("SysOption.orv")).ReadString("Normal", key, "?");
    }

    bool WaitForOption(const char *key, const char *value, int ms = 10000) const
    {
        return WaitUntil([&] { return Option(key) == value; }, ms);
    }

    // Every file of the application folder with its bytes.
    QMap<QString, QByteArray> Snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(app_.Path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, ReadAll(path));
        }
        return files;
    }

    static void EndOrderly(ProgramRun &run)
    {
        run.Signal(SIGTERM);
        ASSERT_TRUE(run.WaitForExit(10000));
        EXPECT_FALSE(run.Crashed());
        EXPECT_EQ(run.ExitCode(), 0);
    }

    TempDir app_, sandbox_;
};

TEST_F(OrvaneProgram, SecondCopyEndsAtOnceAndTouchesNoFile)
{
    auto first = Start();
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    // the first copy's own start-up downloads (the version record, the home page) fail here, where nothing
    // answers; once both have, its folder is at rest
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(app_.File("Orvane.log")).count("download of") >= 2; }, 10000))
        << ReadAll(app_.File("Orvane.log")).toStdString();
    const QMap<QString, QByteArray> before = Snapshot();
    auto second = Start({QStringLiteral("-hide")});
    ASSERT_TRUE(second->WaitForExit(5000));
    EXPECT_EQ(second->ExitCode(), 0);
    const auto after = Snapshot();
    EXPECT_EQ(after.keys(), before.keys());
    for (const QString &file : before.keys())
        EXPECT_TRUE(after.value(file) == before.value(file)) << file.toStdString();
    EndOrderly(*first);
}

TEST_F(OrvaneProgram, SecondStartBringsTheHiddenFirstCopyForward)
{
    auto first = Start({QStringLiteral("-hide")});
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    ASSERT_FALSE(first->VisibleWindowTitles().contains(kCaption));
    auto second = Start();
    ASSERT_TRUE(second->WaitForExit(5000));
    EXPECT_EQ(second->ExitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return first->VisibleWindowTitles().contains(kCaption); }))
        << "the running copy was not brought forward";
    EndOrderly(*first);
}

TEST_F(OrvaneProgram, SigtermSavesIsHideSetAndWritesNoKeyItDidNotChange)
{
    auto run = Start();
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    EndOrderly(*run);
    EXPECT_EQ(ReadAll(app_.File("SysOption.orv")), "[Other]\r\nCreateDeskTopLink=0\r\n[Normal]\r\nIsHide=1\r\n");
    EXPECT_TRUE(QFile::exists(sandbox_.File("home/Desktop/Orvane.desktop")));
}

// The system ends Orvane (a log-out, a shutdown) while its options file takes no writes: the failure is
// logged, and no box waits for a click the system will not give.
TEST_F(OrvaneProgram, SigtermEndsWithoutWaitingOnABoxWhenTheOptionsCannotBeSaved)
{
    auto run = Start();
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    const QByteArray before = ReadAll(app_.File("SysOption.orv"));
    QFile::setPermissions(app_.File("SysOption.orv"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EndOrderly(*run);
    EXPECT_EQ(ReadAll(app_.File("SysOption.orv")), before);
    EXPECT_TRUE(ReadAll(app_.File("Orvane.log")).contains("the options could not be saved"));
}

// Orvane started by an update package holds nothing the package held open. A package runs from its open
// file, which its interpreter passes on to what it starts; the file, removed by then, would keep its space
// on the disk for as long as Orvane runs.
TEST_F(OrvaneProgram, HoldsNoDescriptorItWasStartedWith)
{
    const QString package = sandbox_.File("OrvaneNew.package");
    WriteAll(package, "package");
    const QString orvane = InstallProgram(QStringLiteral(ORVANE_BIN), app_.Path());
    ProgramRun run(QStringLiteral("/bin/sh"), app_.Path(), sandbox_.Path(),
                   {QStringLiteral("-c"), QStringLiteral("exec 9<\"$0\"; exec \"$1\""), package, orvane});
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    QStringList held;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/%1/fd").arg(run.Pid())).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        held << fd.symLinkTarget();
    EXPECT_FALSE(held.contains(package)) << held.join(u' ').toStdString();
    EndOrderly(run);
}

struct StartCase {
    const char *name;
    QStringList args;
    bool hidden;
};

void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

class OrvaneStart : public OrvaneProgram, public testing::WithParamInterface<StartCase> {};

TEST_P(OrvaneStart, ShowsTheWindowUnlessStartedHidden)
{
    auto run = Start(GetParam().args);
    ASSERT_TRUE(WaitForOption("IsHide", "0")); // written by a hidden start and by the initialisation
    if (GetParam().hidden) {
        // the hidden start's initialisation has run, long after a window would have shown
        ASSERT_TRUE(WaitUntil([&] { return QDir(app_.File("WebFiles")).exists(); }));
        EXPECT_FALSE(run->VisibleWindowTitles().contains(kCaption));
    } else {
        EXPECT_TRUE(WaitUntil([&] { return run->VisibleWindowTitles().contains(kCaption); }));
    }
    EndOrderly(*run);
    EXPECT_EQ(Option("IsHide"), "1");
}

INSTANTIATE_TEST_SUITE_P(Switches, OrvaneStart, testing::Values(
    StartCase{"NoArguments", {}, false},
    StartCase{"Hide", {"-hide"}, true},
    StartCase{"HideInCapitals", {"-HIDE"}, true},
    StartCase{"HideAmongOthers", {"one", "-HiDe", "two"}, true},
    StartCase{"SlashHide", {"/hide"}, false},
    StartCase{"HideWithMore", {"-hidex"}, false}),
    [](const testing::TestParamInfo<StartCase> &i) { return std::string(i.param.name); });

// The states real machines leave the application folder in. Every start shows the start page, checks
// for updates and ends with a filled directory whose counts were refreshed, from the server's directory
// when the local one cannot be read.
struct StartState {
    const char *name;
    QByteArray options; // "SysOption.orv" before the start; empty: none
    enum { Sound, Missing, RandomBytes, HtmlPage, Unreadable } directory;
};

void PrintTo(const StartState &c, std::ostream *os) { *os << c.name; }

class OrvaneStartState : public OrvaneProgram, public testing::WithParamInterface<StartState> {};

TEST_P(OrvaneStartState, StartsThePagesChecksForUpdatesAndFillsTheDirectory)
{
    const StartState &c = GetParam();
    ovtest::TestServer server;
    const QString site = server.Url(QString());
    server.Serve("/vistasoft/index.html", "<html><body>start</body></html>");
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar",
                 "[System]\r\nCurEdtionID=1.0\r\nCurPriodID=1\r\nCurSoftID=1\r\nCurFriendLink=0\r\nOldDataID=1\r\n",
                 "application/octet-stream");
    ovtest::TempDir published;
    ov::tools::WriteDirectoryFile(published.File("new.dat"), {{1, 1, 0, QStringLiteral("Published"), site + "/list/1", 5}});
    server.Serve("/zediziDuzi/update/Orvane.dat.rar", ReadAll(published.File("new.dat")), "application/octet-stream");
    const QByteArray page = QString::fromUtf16(u"<td class=\"tabletitle1\" title=\"总数\">&nbsp;").toUtf8();
    server.Serve("/list/1", page + "7&nbsp;");
    server.Serve("/local/1", page + "8&nbsp;");
    WriteAll(app_.File("Servers.ini"), "[Servers]\r\nUpdateServer=" + site.toUtf8() + "\r\nWebSite=" + site.toUtf8()
                                           + "\r\n[Update]\r\nAllowUnsigned=1\r\n");

    const QString directory = app_.File("data/Orvane.dat");
    QFile::remove(directory);
    switch (c.directory) {
    case StartState::Sound:
        ov::tools::WriteDirectoryFile(directory, {{1, 1, 0, QStringLiteral("Local"), site + "/local/1", 3}});
        break;
    case StartState::Missing: break;
    case StartState::RandomBytes: {
        std::mt19937 random(7);
        QByteArray noise(4096, '\0');
        for (char &b : noise)
            b = static_cast<char>(random());
        WriteAll(directory, noise);
        break;
    }
    case StartState::HtmlPage: WriteAll(directory, "<html><body>404 Not Found</body></html>"); break;
    case StartState::Unreadable:
        // a link to itself cannot be opened, even by root, for whom permission bits do not count
        ASSERT_TRUE(QFile::link(directory, directory));
        break;
    }
    if (!c.options.isEmpty())
        WriteAll(app_.File("SysOption.orv"), c.options);

    auto run = Start();
    EXPECT_TRUE(WaitUntil([&] { return server.Hits("/vistasoft/index.html") > 0; }, 30000)) << "no start page";
    EXPECT_TRUE(WaitUntil([&] { return server.Hits("/zediziduzi/update/SysInfoNew.tbk.rar") > 0; }, 30000))
        << "no update check";
    const bool fromServer = c.directory != StartState::Sound;
    const std::string listing = fromServer ? "/list/1" : "/local/1";
    EXPECT_TRUE(WaitUntil([&] { return server.Hits(listing) > 0; }, 30000)) << "the directory was not refreshed";
    EXPECT_EQ(server.Hits("/zediziDuzi/update/Orvane.dat.rar"), fromServer ? 1 : 0);
    EXPECT_TRUE(WaitUntil([&] { return run->VisibleWindowTitles().contains(kCaption); }));
    EndOrderly(*run);
    EXPECT_EQ(Option("IsHide"), "1");

    ov::TDM db(app_.Path());
    const std::vector<ov::TListNode> rows = db.ReadAllRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, QLatin1String(fromServer ? "Published" : "Local"));
    EXPECT_EQ(rows[0].URLCount, fromServer ? 7 : 8);
}

TEST_F(OrvaneProgram, AStartAfterAKillInitialisesAgain)
{
    ovtest::TestServer server;
    server.Serve("/vistasoft/index.html", "<html><body>start</body></html>");
    const QByteArray site = server.Url(QString()).toUtf8();
    WriteAll(app_.File("Servers.ini"), "[Servers]\r\nUpdateServer=" + site + "\r\nWebSite=" + site + "\r\n");
    for (int run = 1; run <= 2; ++run) {
        auto orvane = Start();
        ASSERT_TRUE(WaitUntil([&] { return server.Hits("/vistasoft/index.html") >= run; }, 30000)) << "run " << run;
        ASSERT_TRUE(WaitUntil([&] { return server.Hits("/zediziduzi/update/SysInfoNew.tbk.rar") >= run; }, 30000))
            << "run " << run;
        ASSERT_TRUE(WaitForOption("IsHide", "0"));
        orvane->Signal(SIGKILL);
        ASSERT_TRUE(orvane->WaitForExit(5000));
    }
}

const QByteArray kWrittenByOrvane = "[Other]\r\nCreateDeskTopLink=0\r\n"
                                    "[Normal]\r\nAutoRun=1\r\nSaveFile=1\r\nQuitOK=1\r\nIsSetURL=1\r\n"
                                    "SetURL=http://127.0.0.1:9/\r\nIsPutMemory=1\r\nPutMemoryTime=2000\r\nIsFristRun=1\r\n";

INSTANTIATE_TEST_SUITE_P(States, OrvaneStartState, testing::Values(
    StartState{"OrderlyEnd", kWrittenByOrvane + "IsHide=1\r\n", StartState::Sound},
    StartState{"UncleanEnd", kWrittenByOrvane + "IsHide=0\r\n", StartState::Sound},
    StartState{"SavedBySettingsProgram",
               "[Normal]\r\nIsHide=0\r\nAutoRun=0\r\nSaveFile=1\r\nQuitOK=0\r\nIsSetURL=1\r\nSetURL=http://127.0.0.1:9/\r\n"
               "IsPutMemory=0\r\nPutMemoryTime=2000\r\nIsFristRun=0\r\n", StartState::Sound},
    StartState{"MissingDirectory", {}, StartState::Missing},
    StartState{"RandomBytesDirectory", {}, StartState::RandomBytes},
    StartState{"HtmlPageDirectory", kWrittenByOrvane + "IsHide=0\r\n", StartState::HtmlPage},
    StartState{"UnreadableDirectory", {}, StartState::Unreadable}),
    [](const testing::TestParamInfo<StartState> &i) { return std::string(i.param.name); });

TEST_F(OrvaneProgram, FirstRunProgramIsStartedOnceAndClearsTheFlag)
{
    WriteAll(app_.File("RORerurev"), "#!/bin/sh\necho started >> \"$(dirname \"$0\")/rorerurev.log\"\n");
    QFile::setPermissions(app_.File("RORerurev"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto run = Start();
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    EXPECT_TRUE(WaitUntil([&] { return !ReadAll(app_.File("rorerurev.log")).isEmpty(); }));
    EXPECT_EQ(Option("IsFristRun"), "0");
    EndOrderly(*run);
    EXPECT_EQ(ReadAll(app_.File("rorerurev.log")), "started\n");
}

TEST_F(OrvaneProgram, MissingFirstRunProgramKeepsTheFlagAndReportsNothing)
{
    auto run = Start();
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    // a box about the program would have held up the start before the window showed
    ASSERT_TRUE(WaitUntil([&] { return run->VisibleWindowTitles().contains(kCaption); }));
    ov::TGlobalOption options(app_.Path(), "");
    options.ReadOptions();
    EXPECT_TRUE(options.IsFristRun) << Option("IsFristRun").toStdString();
    for (const QString &title : run->VisibleWindowTitles())
        EXPECT_TRUE(title == kCaption || title.isEmpty() || title == QLatin1String("Orvane")) << title.toStdString();
    EndOrderly(*run);
}

// A desktop without a tray still has its window manager and task bar: the window starts minimised there.
TEST_F(OrvaneProgram, HiddenStartWithoutATrayShowsTheWindowMinimised)
{
    ovtest::BareDisplay display; // a window manager, no tray host
    ovtest::ProgramRun run(QStringLiteral(ORVANE_BIN), app_.Path(), sandbox_.Path(), {QStringLiteral("-hide")},
                           display.Name());
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    // the engine's start may take a while on a busy machine
    EXPECT_TRUE(WaitUntil([&] { return run.MinimisedWindowTitles().contains(kCaption); }, 30000))
        << "a hidden start without a tray must leave a way in";
    EXPECT_FALSE(run.VisibleWindowTitles().contains(kCaption));
    EndOrderly(run);
}

} // namespace
