// The main window's start, tray, options, end and status line, driven for real under the test display.

#include "MainWindowFixture.h"
#include "support/LogCapture.h"

namespace ovtest {
namespace {



TEST_F(MainWindow, InitialisationWritesItsFlagsAndMakesShortcutAndWebFiles)
{
    auto w = StartInitialised();
    EXPECT_TRUE(QDir(app_.File("WebFiles")).exists());
    const QByteArray shortcut = ReadAll(desktop_.File("Orvane.desktop"));
    EXPECT_TRUE(shortcut.contains("\nExec=\"" + app_.File("Orvane").toUtf8() + "\"\n")) << shortcut.toStdString();
    EXPECT_TRUE(shortcut.contains("\nIcon=orvane\n")) << "no icon file beside the program: the theme's icon";
    TGlobalOption o(app_.Path(), "");
    o.ReadDeskTopLink();
    EXPECT_FALSE(o.CreateDeskTopLink);
    o.ReadOptions();
    EXPECT_TRUE(o.IsFristRun) << "no RORerurev here: the flag must stay set";
}

TEST_F(MainWindow, CloseHidesToTrayAndWritesIsHideFalse)
{
    auto w = StartInitialised();
    // as if the settings program had written the flag back meanwhile
    ProfileFile(app_.File("SysOption.orv")).WriteString("Normal", "IsHide", "1");

    EXPECT_FALSE(w->close()) << "the close must be refused";
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->App().HasShutDown());
    EXPECT_TRUE(OptionIs("IsHide", "0"));
}

// The settings program rewrites the options while the window is open; whatever Orvane writes
// afterwards must leave the keys it did not change as the settings program wrote them.
TEST_F(MainWindow, WritesOnlyTheKeysItChanges)
{
    const std::pair<const char *, std::function<void(TFrmMain &)>> steps[] = {
        {"close to the tray", [](TFrmMain &w) { w.close(); }},
        {"show from the tray", [](TFrmMain &w) { w.TrayClick(); ovtest::DeliverPosted(); }},
        {"shutdown asked from outside", [](TFrmMain &w) { w.App().ShutDown(); }},
    };
    WriteAll(app_.File("SysOption.orv"), "[Normal]\r\nQuitOK=0\r\n");
    auto w = StartInitialised();
    int round = 0;
    for (const auto &[name, step] : steps) {
        // new values each round, so a copy read in an earlier round shows when written back
        const QByteArray flag = ++round % 2 ? "0" : "1", url = "http://edited/" + QByteArray::number(round),
                         time = QByteArray::number(700 + round);
        ProfileFile file(app_.File("SysOption.orv"));
        for (const char *key : {"AutoRun", "SaveFile", "IsSetURL", "IsPutMemory"})
            file.WriteString("Normal", key, flag);
        file.WriteString("Normal", "SetURL", url);
        file.WriteString("Normal", "PutMemoryTime", time);
        file.WriteString("Other", "Extra", "kept");
        step(*w);
        for (const char *key : {"AutoRun", "SaveFile", "IsSetURL", "IsPutMemory"})
            EXPECT_TRUE(OptionIs(key, flag)) << key << " after " << name;
        EXPECT_TRUE(OptionIs("QuitOK", "0")) << name;
        EXPECT_TRUE(OptionIs("SetURL", url)) << name;
        EXPECT_TRUE(OptionIs("PutMemoryTime", time)) << name;
        EXPECT_EQ(file.ReadString("Other", "Extra", "?"), "kept") << name;
    }
    EXPECT_TRUE(w->App().HasShutDown());
    EXPECT_TRUE(OptionIs("IsHide", "1"));
}

// The width of the directory and its open entries are the user's: read at the start, written at the end.
TEST_F(MainWindow, TheDirectoryLooksAsItWasLeft)
{
    tools::WriteDirectoryFile(app_.File("data/Orvane.dat"),
                              {{1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://127.0.0.1:9/c"), 0},
                               {2, 300, 0, QStringLiteral("Page"), QStringLiteral("http://127.0.0.1:9/p"), 3}});
    viewState_ = app_.File("user/DirectoryView.ini");
    DirectoryViewState{260, {1}}.Write(viewState_);
    auto w = StartInitialised();
    auto *splitter = w->findChild<QSplitter *>(QStringLiteral("spLeft"));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->sizes().value(0), 260);
    ASSERT_TRUE(WaitUntil([&] { return !w->Directory()->IsLoading(); }, 15000));
    EXPECT_EQ(w->Directory()->OpenEntries(), QList<EntryKey>{1});
    splitter->setSizes({230, splitter->sizes().value(1)});
    w->Directory()->tvArticle()->collapse(w->Directory()->Model().IndexOf(1));
    w->App().ShutDown();
    const DirectoryViewState kept = DirectoryViewState::Read(viewState_);
    EXPECT_EQ(kept.width, 230);
    EXPECT_TRUE(kept.open.isEmpty());
}

TEST_F(MainWindow, TrayClickTogglesWithoutRunningTheInitialisationAgain)
{
    auto w = StartInitialised();
    ASSERT_TRUE(QDir(app_.File("WebFiles")).removeRecursively());

    emit w->TrayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(w->isVisible());
    emit w->TrayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w->isVisible());
    // a right click only opens the menu
    emit w->TrayIcon()->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(w->isVisible());

    ovtest::DeliverPosted(); // a second initialisation, had one been queued, has run now
    EXPECT_FALSE(QDir(app_.File("WebFiles")).exists()) << "the initialisation ran again";
}

TEST_F(MainWindow, QuitWithoutQuestionWhenQuitOkIsOff)
{
    WriteAll(app_.File("SysOption.orv"), "[Normal]\r\nQuitOK=0\r\n");
    auto w = StartInitialised();
    WriteAll(app_.File("OrvaneNew"), "package");
    AnswerNextQuestion(QMessageBox::No);
    QSignalSpy ended(&w->App(), &Application::Ended);
    EXPECT_TRUE(w->QueryQuit());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(question_.isEmpty()) << "asked: " << question_.toStdString();
    EXPECT_TRUE(w->App().HasShutDown());
    EXPECT_TRUE(OptionIs("IsHide", "1"));
    EXPECT_FALSE(QFile::exists(app_.File("OrvaneNew")));
}

// An options file Orvane cannot write (here one without any write bit, read-only even to root): the
// window starts and ends as usual, the file stays as it was, and the user is told once, in the status
// line, not with a box per failed write.
TEST_F(MainWindow, OptionsThatCannotBeSavedAreSaidOnceAndNothingElseChanges)
{
    WriteAll(app_.File("SysOption.orv"), "[Normal]\r\nQuitOK=0\r\nIsFristRun=1\r\n[Other]\r\nCreateDeskTopLink=1\r\n");
    QFile::setPermissions(app_.File("SysOption.orv"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString before = Options();
    int boxes = 0;
    QTimer poll; // any box that comes is counted and closed, so the run goes on
    QObject::connect(&poll, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++boxes;
            box->close();
        }
    });
    poll.start(20);
    auto w = NewWindow();
    QStringList said;
    RecordStatus(*w, said);
    ASSERT_TRUE(w->FormCreate({}));
    const QString notice = QString::fromUtf16(u"设置无法保存：数据文件夹中的 SysOption.orv 不能写入。Orvane 照常运行。");
    EXPECT_TRUE(WaitUntil([&] { return QDir(app_.File("WebFiles")).exists(); }, 15000)) << "the start did not go on";
    EXPECT_TRUE(w->QueryQuit());
    EXPECT_TRUE(w->App().HasShutDown());
    EXPECT_EQ(said.count(notice), 1) << Joined(said);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(Options(), before);
}

// The count store cannot be saved after a refresh (a folder holds its name, which no one, root included,
// can replace with a file): the counts are in the directory, Orvane goes on, and the user is told once,
// with the notice of a data folder that takes no writes. The folder itself takes writes, so the store
// is tried until it does: once the name is free it is saved, with no refresh, and only then is the
// recovery said.
TEST_F(MainWindow, CountsThatCannotBeSavedAreSaidOnceWithTheDataFoldersNotice)
{
    TestServer server;
    server.Serve("/a", "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;21&nbsp;");
    tools::WriteDirectoryFile(app_.File("data/Orvane.dat"),
                              {{1, kArticleCategories, 300, QStringLiteral("Cat"), server.Url(QStringLiteral("/c")), 9},
                               {2, 300, 0, QStringLiteral("A"), server.Url(QStringLiteral("/a")), 4}});
    const QString store = app_.File("data/CountHealth.txt");
    ASSERT_TRUE(QDir().mkpath(store));
    const QString notice = QString::fromUtf16(u"计数无法保存：数据文件夹不能写入。Orvane 照常运行。");
    const QString recovered = QString::fromUtf16(u"数据文件夹又可以写入了。");
    LogCapture log;
    auto w = NewWindow();
    QStringList said;
    RecordStatus(*w, said);
    ASSERT_TRUE(w->FormCreate({}));
    DirectoryPanel &panel = *w->Directory();
    ASSERT_TRUE(WaitUntil([&] { return OptionIs("IsHide", "0") && !panel.IsLoading(); }, 15000));
    panel.RefreshAll();
    EXPECT_TRUE(WaitUntil([&] { return !panel.AnyRefreshRunning() && said.contains(notice); }, 15000))
        << Joined(said);
    EXPECT_EQ(TDM(app_.Path()).ReadAllRows().at(1).URLCount, 21);
    ASSERT_TRUE(WaitUntil([&] { return LogCapture::Text().contains("the data folder takes writes, but the directory's counts do not"); }, 15000))
        << LogCapture::Text().toStdString();
    EXPECT_FALSE(said.contains(recovered)) << "the store is still refused";
    ASSERT_TRUE(QDir(store).removeRecursively());
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo(store).isFile(); }, 15000));
    EXPECT_FALSE(panel.AnyRefreshRunning());
    // no setting was left unsaved, so the recovery claims none was saved again
    EXPECT_TRUE(WaitUntil([&] { return said.contains(recovered); }, 15000)) << Joined(said);
    EXPECT_EQ(said.count(notice), 1) << Joined(said);
    EXPECT_TRUE(w->isVisible());
}

// A download our own disk refused (a folder holds the name the version record arrives at) is said in the
// status line, and the chain is tried again once the folder takes writes: here at once, as the folder
// itself always took them. No line claims the folder takes writes again: it was never said it did not.
TEST_F(MainWindow, ADownloadOurDiskRefusedIsTriedAgainWithoutARecoveryLineForTheFolder)
{
    TestServer server;
    const std::string record = "/zediziduzi/update/SysInfoNew.tbk.rar";
    server.Serve(record, "[System]\r\nEdtionID=1.5\r\n");
    updateServer_ = server.Url(QString());
    QStringList said;
    auto w = StartWithAFolderAt(QStringLiteral("SysInfoNew.tbk.rar"), said);
    EXPECT_EQ(server.Hits(record), 0) << "the file to write is made before the record is asked for";
    ASSERT_TRUE(QDir(app_.File("SysInfoNew.tbk.rar")).removeRecursively());
    EXPECT_TRUE(WaitUntil([&] { return server.Hits(record) == 1; }, 15000)) << "not tried again";
    EXPECT_TRUE(WaitUntil([&] { return !Program().findChild<QTimer *>(QStringLiteral("tmrDataFolder"))->isActive(); }))
        << "tried once, the retry ends";
    EXPECT_FALSE(said.join(u'|').contains(QString::fromUtf16(u"又可以写入"))) << Joined(said);
    EXPECT_EQ(server.Hits(record), 1);
}

// The new directory our disk refused (a folder holds the name it arrives at) comes once the folder takes
// it, and the count refresh that follows a new directory follows it then, in the same run.
TEST_F(MainWindow, ADirectoryOurDiskRefusedComesInTheSameRunOnceItCan)
{
    TestServer server;
    const QString site = server.Url(QString());
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar",
                 "[System]\r\nCurEdtionID=1.0\r\nCurPriodID=2\r\nCurSoftID=1\r\nCurFriendLink=0\r\nOldDataID=1\r\n");
    TempDir published;
    tools::WriteDirectoryFile(published.File("new.dat"), {{1, 1, 0, QStringLiteral("Published"), site + "/list/1", 5}});
    server.Serve("/zediziDuzi/update/Orvane.dat.rar", ReadAll(published.File("new.dat")), "application/octet-stream");
    server.Serve("/list/1", QString::fromUtf16(u"<td class=\"tabletitle1\" title=\"总数\">&nbsp;7&nbsp;").toUtf8());
    updateServer_ = site;
    allowUnsigned_ = true;
    QStringList said;
    auto w = StartWithAFolderAt(QStringLiteral("data/Orvane.dat.rar"), said);
    EXPECT_EQ(server.Hits("/list/1"), 0) << "no refresh of the old directory in its place";
    ASSERT_TRUE(QDir(app_.File("data/Orvane.dat.rar")).removeRecursively());
    EXPECT_TRUE(WaitUntil([&] { return server.Hits("/list/1") > 0; }, 15000)) << Joined(said);
    EXPECT_TRUE(WaitUntil([&] {
        return w->Directory()->Model().IndexOf(1).data(DirectoryModel::CountRole).toInt() == 7;
    }, 15000));
    EXPECT_EQ(TDM(app_.Path()).ReadAllRows().at(0).Name, QStringLiteral("Published"));
    EXPECT_FALSE(said.join(u'|').contains(QString::fromUtf16(u"又可以写入"))) << Joined(said);
}

// Only the download our disk refused is tried again: friend links refused beside a current directory
// come alone, without the version record again and without a second count refresh.
TEST_F(MainWindow, OnlyTheDownloadOurDiskRefusedIsTriedAgain)
{
    TestServer server;
    const QString site = server.Url(QString());
    const std::string record = "/zediziduzi/update/SysInfoNew.tbk.rar", links = "/zediziDuzi/update/FriendLink.flk.rar";
    server.Serve(record,
                 "[System]\r\nCurEdtionID=1.0\r\nCurPriodID=1\r\nCurSoftID=1\r\nCurFriendLink=2\r\nOldDataID=1\r\n");
    server.Serve(links, "[FriendLink]\r\n");
    server.Serve("/list/1", QString::fromUtf16(u"<td class=\"tabletitle1\" title=\"总数\">&nbsp;7&nbsp;").toUtf8());
    tools::WriteDirectoryFile(app_.File("data/Orvane.dat"), {{1, 1, 0, QStringLiteral("Tips"), site + "/list/1", 3}});
    updateServer_ = site;
    allowUnsigned_ = true;
    QStringList said;
    auto w = StartWithAFolderAt(QStringLiteral("FriendLink.flk.rar"), said);
    ASSERT_TRUE(WaitUntil([&] { return server.Hits("/list/1") == 1 && !w->Directory()->AnyRefreshRunning(); }, 15000));
    ASSERT_TRUE(QDir(app_.File("FriendLink.flk.rar")).removeRecursively());
    EXPECT_TRUE(WaitUntil([&] { return server.Hits(links) == 1; }, 15000)) << "the friend links were not tried again";
    EXPECT_TRUE(WaitUntil([&] { return !Program().findChild<QTimer *>(QStringLiteral("tmrDataFolder"))->isActive(); }));
    EXPECT_EQ(server.Hits(record), 1);
    EXPECT_EQ(server.Hits("/list/1"), 1);
}

// The options file stops taking writes while Orvane runs, and the user quits: the one box that says so
// does not claim Orvane runs on.
TEST_F(MainWindow, OptionsRefusedAtTheEndAreSaidOnceWithoutSayingOrvaneRunsOn)
{
    WriteAll(app_.File("SysOption.orv"), "[Normal]\r\nQuitOK=0\r\n");
    auto w = StartInitialised();
    QFile::setPermissions(app_.File("SysOption.orv"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QStringList boxes;
    QTimer poll; // each box that comes is read and closed
    QObject::connect(&poll, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->close();
        }
    });
    poll.start(20);
    EXPECT_TRUE(w->QueryQuit());
    ASSERT_EQ(boxes.size(), 1) << Joined(boxes);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("SysOption.orv"))) << Joined(boxes);
    EXPECT_FALSE(boxes[0].contains(QString::fromUtf16(u"照常运行"))) << Joined(boxes);
}

// An options file that takes no writes at the start and takes them again later (its owner gave the
// write bit back): the options this run could not write land then, and the user is told so.
TEST_F(MainWindow, OptionsThatCanBeSavedAgainAreWrittenThen)
{
    WriteAll(app_.File("SysOption.orv"), "[Normal]\r\nQuitOK=0\r\nIsHide=1\r\n");
    const QFile::Permissions writable = QFile::permissions(app_.File("SysOption.orv"));
    QFile::setPermissions(app_.File("SysOption.orv"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString notice = QString::fromUtf16(u"设置无法保存：数据文件夹中的 SysOption.orv 不能写入。Orvane 照常运行。");
    const QString recovered = QString::fromUtf16(u"数据文件夹又可以写入了，Orvane 已补存未能保存的设置。");
    LogCapture log;
    auto w = NewWindow();
    QStringList said;
    RecordStatus(*w, said);
    ASSERT_TRUE(w->FormCreate({}));
    // the folder itself takes writes, which the program finds first
    ASSERT_TRUE(WaitUntil([&] { return LogCapture::Text().contains("the data folder takes writes, but the options file does not"); }, 15000))
        << LogCapture::Text().toStdString();
    EXPECT_TRUE(said.contains(notice)) << Joined(said);
    EXPECT_TRUE(OptionIs("IsHide", "1"));
    QFile::setPermissions(app_.File("SysOption.orv"), writable);
    EXPECT_TRUE(WaitUntil([&] { return OptionIs("IsHide", "0") && said.contains(recovered); }, 15000))
        << Joined(said);
    EXPECT_EQ(said.count(notice), 1);
    EXPECT_TRUE(OptionIs("QuitOK", "0"));
}

// The data folder goes while Orvane starts, before its first write: removed, or removed with a file
// then taking its name, so that no one, root included, can write there or make the folder again.
// Orvane keeps running and says so once in the status line, for the options and the update check that
// failed alike. Once the name is free it makes the folder again, writes there the whole options this
// run holds, says so, and writes there as usual from then on: the options at the exit land too.
// The program's own folder, which holds its data, is taken away while it runs (moved or deleted with the
// programs in it): Orvane does not make an empty one in its place, which a folder moved back would land
// inside, and writes what it holds once the folder is back.
TEST_F(MainWindow, ADataFolderTakenAwayIsSaidOnceAndWrittenAgainOnceItCanBe)
{
    const QString notice = QString::fromUtf16(u"设置无法保存：数据文件夹中的 SysOption.orv 不能写入。Orvane 照常运行。");
    const QString recovered = QString::fromUtf16(u"数据文件夹又可以写入了，Orvane 已补存未能保存的设置。");
    const QString folder = QDir::cleanPath(app_.Path());
    for (const bool nameTaken : {true, false}) {
        SCOPED_TRACE(nameTaken ? "its name taken by a file" : "removed");
        QDir().mkpath(folder);
        Application program(ProgramSetup());
        QSignalSpy tries(program.findChild<QTimer *>(QStringLiteral("tmrDataFolder")), &QTimer::timeout);
        auto w = std::make_unique<TFrmMain>(program, WindowSetup());
        QStringList said;
        RecordStatus(*w, said);
        ASSERT_TRUE(w->FormCreate({}));
        if (nameTaken) {
            // the start's reads and writes run from the event loop, after this
            ASSERT_TRUE(QDir(folder).removeRecursively());
            WriteAll(folder, "not a folder");
            EXPECT_TRUE(WaitUntil([&] { return said.contains(notice); }, 15000)) << Joined(said);
            ASSERT_TRUE(QFile::remove(folder));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return OptionIs("IsHide", "0"); }, 15000)) << "the start did not write its files";
            ASSERT_TRUE(QDir(folder).removeRecursively());
            program.SaveOption(&TGlobalOption::WriteIsHide); // a write while the folder is away
            EXPECT_TRUE(said.contains(notice)) << Joined(said);
            const int before = tries.count();
            ASSERT_TRUE(WaitUntil([&] { return tries.count() > before; }, 15000)) << "the folder was never tried";
            EXPECT_FALSE(QFileInfo::exists(folder)) << "an empty folder was made in its place";
        }
        ASSERT_TRUE(QDir().mkpath(folder)); // moved back
        EXPECT_TRUE(WaitUntil([&] { return OptionIs("IsHide", "0") && said.count(recovered) == said.count(notice); }, 15000))
            << "the options were not written again: " << Joined(said);
        // the file went with the folder: the options are written whole, not the failed key alone
        EXPECT_TRUE(OptionIs("QuitOK", "1")) << Options().toStdString();
        AnswerNextQuestion(QMessageBox::Yes);
        EXPECT_TRUE(w->QueryQuit());
        EXPECT_TRUE(OptionIs("IsHide", "1"));
        EXPECT_EQ(said.count(notice), 1) << Joined(said);
        EXPECT_EQ(said.count(recovered), said.count(notice));
        for (const QString &line : said)
            EXPECT_FALSE(line.contains(CauseText(UpdateCause::LocalFiles))) << "a second notice: " << line.toStdString();
    }
}

TEST_F(MainWindow, QuestionAnsweredNoChangesNothing)
{
    auto w = StartInitialised();
    WriteAll(app_.File("OrvaneNew"), "package");
    const QString before = Options();
    AnswerNextQuestion(QMessageBox::No);
    EXPECT_FALSE(w->QueryQuit());
    EXPECT_EQ(question_, QString::fromUtf16(u"提示|您确定要退出Orvane？"));
    buttons_.sort();
    EXPECT_EQ(buttons_, QStringList({QString::fromUtf16(u"否(&N)"), QString::fromUtf16(u"是(&Y)")}))
        << "Qt's own buttons speak Chinese";
    EXPECT_FALSE(w->App().HasShutDown());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Options(), before);
    EXPECT_TRUE(QFile::exists(app_.File("OrvaneNew")));
}

TEST_F(MainWindow, QuestionAnsweredYesEndsInOrder)
{
    auto w = StartInitialised();
    WriteAll(app_.File("OrvaneNew"), "package");
    AnswerNextQuestion(QMessageBox::Yes);
    EXPECT_TRUE(w->QueryQuit());
    EXPECT_FALSE(question_.isEmpty());
    EXPECT_TRUE(w->App().HasShutDown());
    EXPECT_TRUE(OptionIs("IsHide", "1"));
    EXPECT_FALSE(QFile::exists(app_.File("OrvaneNew")));
    EXPECT_FALSE(w->TrayIcon()->isVisible());
}

TEST_F(MainWindow, ASecondWindowInTheSameSessionIsRefused)
{
    auto w = StartInitialised();
    Application secondProgram(ProgramSetup());
    TFrmMain second(secondProgram, WindowSetup());
    EXPECT_FALSE(second.FormCreate({}));
    EXPECT_FALSE(second.isVisible());
    EXPECT_FALSE(second.TrayIcon()->isVisible()) << "a refused copy must not flash a tray icon";
}

TEST_F(MainWindow, FailedUpdateCheckIsSaidAndTheAboutWindowTellsWhenDataWereCurrent)
{
    auto w = StartInitialised(); // nothing answers at the update server here
    EXPECT_TRUE(WaitUntil([&] { return w->Status()->Message().startsWith(QString::fromUtf16(u"更新检查失败（")); }, 15000))
        << w->Status()->Message().toStdString();

    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6));
    RecordDataUpToDate(app_.Path(), when);
    QString shown;
    QTimer poll; // the window is modal: read and close it from inside its own loop
    QObject::connect(&poll, &QTimer::timeout, [&shown] {
        if (auto *about = qobject_cast<TFrmabout *>(QApplication::activeModalWidget())) {
            shown = about->DataText();
            about->accept();
        }
    });
    poll.start(20);
    w->ShowAbout();
    EXPECT_EQ(shown, DataUpToDateText(when));
}

// A hidden start shown from the tray, with the update check's failure said meanwhile: the status line lies
// inside the window, the window on the screen, and the message takes its own place beside the others.
TEST_F(MainWindow, AShowFromTheTrayKeepsTheStatusLineWholeWhileAMessageShows)
{
    auto w = NewWindow();
    ASSERT_TRUE(w->FormCreate({QStringLiteral("-hide")}));
    ASSERT_FALSE(w->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return w->Status()->Message().startsWith(QString::fromUtf16(u"更新检查失败（")); }, 15000))
        << "nothing answers at the update server here";
    w->TrayClick();
    ASSERT_TRUE(WaitUntil([&] { return w->isVisible() && w->statusBar()->isVisible(); }));
    ovtest::DeliverPosted();
    EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()));
    EXPECT_TRUE(w->rect().contains(w->statusBar()->geometry()));
    QWidget *message = w->Status()->findChild<QWidget *>(QStringLiteral("lblMessage"));
    for (const char *name : {"bbtnVisible", "lblopenAddrInfo", "lblUpdateInfo", "lblMemory", "lblTime"}) {
        QWidget *other = w->Status()->findChild<QWidget *>(QLatin1String(name));
        EXPECT_TRUE(other->isVisible()) << name << " while a message shows";
        EXPECT_FALSE(other->geometry().intersects(message->geometry())) << name;
    }
}

// The word that the lists cannot be read goes once they load again, and nothing else goes with it: a
// message said meanwhile (here the update check's failure) stays however often the lists load.
TEST_F(MainWindow, ListsLoadedAgainTakeAwayOnlyTheirOwnWord)
{
    auto w = StartInitialised();
    DirectoryPanel &panel = *w->Directory();
    const QString data = app_.File("data/Orvane.dat"), arriving = app_.File("data/Orvane.dat.new");
    auto exchange = [&](const std::function<void()> &write) { // as a download puts a directory in place
        write();
        ASSERT_TRUE(QFile::remove(data) && QFile::rename(arriving, data));
        panel.LoadDirectory();
        ASSERT_TRUE(WaitUntil([&] { return !panel.IsLoading(); }, 15000));
        ovtest::DeliverPosted();
    };
    const auto good = [&] { tools::WriteDirectoryFile(arriving, {{1, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://127.0.0.1:9/t"), 3}}); };
    const QString failed = QString::fromUtf16(u"更新检查失败（");
    ASSERT_TRUE(WaitUntil([&] { return w->Status()->Message().startsWith(failed); }, 15000)) << "nothing answers at the update server";

    exchange(good);
    EXPECT_TRUE(w->Status()->Message().startsWith(failed)) << w->Status()->Message().toStdString();

    exchange([&] { WriteAll(arriving, "not a directory"); });
    const QString unreadable = w->Status()->Message();
    EXPECT_FALSE(unreadable.startsWith(failed)) << "the lists say why they are empty";
    exchange(good);
    EXPECT_EQ(w->Status()->Message(), QString()) << unreadable.toStdString();
}

// Every part of the status line keeps a place of its own: long words in each, the page progress showing, neither
// hide nor cover another part, the toggle and the clock included, at the smallest size and maximised.
TEST_F(MainWindow, TheStatusLineKeepsEachPartInItsPlace)
{
    auto w = StartInitialised();
    // the start page's own end of loading would hide the progress shown below: nothing answers at its
    // address, so it ends on the page that says so
    WebBrowser *first = w->FrmWeb()->FirstBrowser();
    ASSERT_TRUE(WaitUntil([&] { return first->title() == QString::fromUtf16(u"无法打开网页") && !first->IsBusy(); }, 15000))
        << first->title().toStdString();
    ASSERT_TRUE(ovtest::PageRoundTrip(first->page()));
    StatusLine *line = w->Status();
    auto part = [&](const char *name) { return line->findChild<QWidget *>(QLatin1String(name)); };
    const char *names[] = {"bbtnVisible", "pbOpenWeb", "lblopenAddrInfo", "lblMessage", "lblUpdateInfo", "lblMemory", "lblTime"};
    const QString longWords = QString(200, QChar(u'长'));
    line->ShowMessage(longWords);
    line->RefreshInfo()->setText(longWords);
    line->PageInfo()->setText(longWords);
    line->PageProgress()->show();
    EXPECT_FALSE(static_cast<QLabel *>(part("lblMemory"))->text().isEmpty());
    const QRect screen = w->screen()->availableGeometry();
    for (const QSize size : {w->minimumSize(), screen.size()}) {
        w->resize(size);
        ASSERT_TRUE(WaitUntil([&] { return w->size() == size && line->width() > size.width() / 2; })) << size.width();
        ovtest::DeliverPosted(); // the status line's own layout
        for (size_t i = 0; i < std::size(names); ++i) {
            QWidget *a = part(names[i]);
            ASSERT_NE(a, nullptr) << names[i];
            EXPECT_TRUE(a->isVisible()) << names[i];
            EXPECT_GT(a->width(), 0) << names[i] << " at " << size.width();
            EXPECT_TRUE(line->rect().contains(a->geometry())) << names[i] << " at " << size.width();
            for (size_t j = i + 1; j < std::size(names); ++j)
                EXPECT_FALSE(a->geometry().intersects(part(names[j])->geometry()))
                    << names[i] << " and " << names[j] << " at " << size.width();
        }
        EXPECT_TRUE(w->rect().contains(w->statusBar()->geometry())) << size.width();
    }
    // the words come and go; the clock and the toggle stay where they are
    const QRect clock = part("lblTime")->geometry(), toggle = part("bbtnVisible")->geometry();
    line->ShowMessage({});
    line->RefreshInfo()->clear();
    line->PageProgress()->hide();
    ovtest::DeliverPosted();
    EXPECT_EQ(part("lblTime")->geometry(), clock);
    EXPECT_EQ(part("bbtnVisible")->geometry(), toggle);
}

TEST_F(MainWindow, MissingHotFileSkipsThePopup)
{
    auto w = StartInitialised();
    w->OpenGoodForm();
    EXPECT_EQ(w->Popup(), nullptr);
}

TEST(AboutWindow, ShowsTheRealMemoryFiguresInMegabytesOrGigabytes)
{
    TFrmabout about(QStringLiteral("http://www.orvane.example/"), QDateTime(), nullptr);
    const QRegularExpression readable(QStringLiteral("^[1-9][0-9]*(\\.[0-9])? [MG]B$"));
    EXPECT_TRUE(readable.match(about.TotalText()).hasMatch()) << about.TotalText().toStdString();
    EXPECT_TRUE(readable.match(about.AvailableText()).hasMatch()) << about.AvailableText().toStdString();
    EXPECT_EQ(about.TotalText(), MemoryText(ReadMemoryFigures().total));
}
} // namespace
} // namespace ovtest
