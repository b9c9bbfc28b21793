// The built Orvane started from a temporary application folder, as a user starts it.

#include "DirectoryFile.h"
#include "ProfileFile.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <csignal>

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
    const auto before = Snapshot();
    auto second = Start({QStringLiteral("-hide")});
    ASSERT_TRUE(second->WaitForExit(5000));
    EXPECT_EQ(second->ExitCode(), 0);
    EXPECT_EQ(Snapshot(), before);
    EndOrderly(*first);
}

TEST_F(OrvaneProgram, SigtermSavesTheOptionsInWriteOrderWithIsHideSet)
{
    auto run = Start();
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    EndOrderly(*run);
    EXPECT_EQ(ReadAll(app_.File("SysOption.orv")),
              "[Other]\r\nCreateDeskTopLink=0\r\n"
              "[Normal]\r\nAutoRun=1\r\nSaveFile=1\r\nQuitOK=1\r\nIsSetURL=1\r\n"
              "SetURL=http://127.0.0.1:9/\r\nIsPutMemory=1\r\nPutMemoryTime=2000\r\nIsFristRun=1\r\n"
              "IsHide=1\r\n");
    EXPECT_TRUE(QFile::exists(sandbox_.File("home/Desktop/Orvane.desktop")));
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
        WaitUntil([] { return false; }, 500);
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
    ASSERT_TRUE(WaitUntil([&] { return run->VisibleWindowTitles().contains(kCaption); }));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(Option("IsFristRun"), "1");
    for (const QString &title : run->VisibleWindowTitles())
        EXPECT_TRUE(title == kCaption || title.isEmpty() || title == QLatin1String("Orvane")) << title.toStdString();
    EndOrderly(*run);
}

TEST_F(OrvaneProgram, HiddenStartWithoutATrayShowsTheWindowMinimised)
{
    ovtest::BareDisplay display; // no tray host on it
    ovtest::ProgramRun run(QStringLiteral(ORVANE_BIN), app_.Path(), sandbox_.Path(), {QStringLiteral("-hide")},
                           display.Name());
    ASSERT_TRUE(WaitForOption("IsHide", "0"));
    EXPECT_TRUE(WaitUntil([&] { return run.VisibleWindowTitles().contains(kCaption); }))
        << "a hidden start without a tray must leave a way in";
    EndOrderly(run);
}

} // namespace
