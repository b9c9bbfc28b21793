#pragma once
// The main window driven for real under the test display, with its tray icon: the tests' fixture.

#include "browser/AddressRow.h"
#include "browser/FrmWeb.h"
#include "browser/SiteMenus.h"
#include "browser/WebBrowser.h"
#include "directory/DirectoryPanel.h"
#include "directory/DirectoryViewState.h"
#include "online/DataFreshness.h"
#include "online/FrmGood.h"
#include "platform/Memory.h"
#include "settings/GlobalOption.h"
#include "shell/FrmMain.h"
#include "shell/SideWindows.h"
#include "shell/TraySleep.h"
#include "shell/WindowBars.h"
#include "support/PageWait.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "tools/directory/DirectoryFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace ovtest {

using namespace ov;

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_RUNTIME_DIR", runtime_.Path().toUtf8());
        QDir().mkpath(app_.File("data"));
        tools::WriteDirectoryFile(app_.File("data/Orvane.dat"),
                                  {{1, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://127.0.0.1:9/t"), 3}});
        ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the test display needs a tray host";
    }

    // Pages load nothing from the network here, and their storage stays in memory.
    AppSetup ProgramSetup() const
    {
        ServerConfig servers;
        servers.updateServer = servers.webSite = QStringLiteral("http://127.0.0.1:9");
        if (!updateServer_.isEmpty())
            servers.updateServer = updateServer_;
        if (!webSite_.isEmpty())
            servers.webSite = webSite_;
        servers.pageSleepDelayMs = pageSleepDelayMs_;
        servers.allowUnsigned = allowUnsigned_;
        return AppSetup{AppPaths::Portable(app_.Path()), servers};
    }

    // The program's life, made with the first window of a test.
    Application &Program()
    {
        if (!program_)
            program_ = std::make_unique<Application>(ProgramSetup());
        return *program_;
    }

    std::unique_ptr<TFrmMain> NewWindow() { return std::make_unique<TFrmMain>(Program(), WindowSetup()); }
    // Every message the status line of `w` shows from now on goes into `said`, in order.
    static void RecordStatus(TFrmMain &w, QStringList &said)
    {
        QObject::connect(w.Status(), &StatusLine::MessageChanged, [&said](const QString &text) { said << text; });
    }
    // What was said, on one line, for a failure's message.
    static std::string Joined(const QStringList &said) { return said.join(QLatin1Char('|')).toStdString(); }
    MainWindowSetup WindowSetup() { return MainWindowSetup{desktop_.Path(), &profile_, viewState_}; }

    QString Options() const { return QString::fromLatin1(ReadAll(app_.File("SysOption.orv"))); }

    bool OptionIs(const char *key, const QByteArray &value) const
    {
        TGlobalOption o(app_.Path(), "");
        return o.OptionsFile().ReadString("Normal", key, "?") == value;
    }

    // Starts the window with a folder at `obstacle`, a file the update chain writes, and waits until the
    // status line says the chain's download was refused; what it says goes into `said`.
    std::unique_ptr<TFrmMain> StartWithAFolderAt(const QString &obstacle, QStringList &said)
    {
        EXPECT_TRUE(QDir().mkpath(app_.File(obstacle)));
        auto w = NewWindow();
        RecordStatus(*w, said);
        EXPECT_TRUE(w->FormCreate({}));
        EXPECT_TRUE(WaitUntil([&] { return said.join(u'|').contains(QString::fromUtf16(u"无法写入本地文件")); }, 15000))
            << Joined(said);
        return w;
    }

    // Starts the window normally and waits until its one-time initialisation is done.
    std::unique_ptr<TFrmMain> StartInitialised()
    {
        auto w = NewWindow();
        EXPECT_TRUE(w->FormCreate({}));
        EXPECT_TRUE(WaitUntil([&] { return OptionIs("IsHide", "0"); })) << "initialisation did not finish";
        EXPECT_TRUE(w->isVisible());
        return w;
    }

    // Answers the next modal question with `button`, recording its text and caption. The question runs
    // its own event loop, so it is answered from a timer; the timer ends with the test.
    void AnswerNextQuestion(QMessageBox::StandardButton button)
    {
        poll_ = std::make_unique<QTimer>();
        QObject::connect(poll_.get(), &QTimer::timeout, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            question_ = box->windowTitle() + QLatin1Char('|') + box->text();
            for (QAbstractButton *b : box->buttons())
                buttons_ << b->text();
            poll_->stop();
            box->button(button)->click();
        });
        poll_->start(20);
    }

    QString AddressText(const TFrmMain &w) const { return w.AddressRow()->ieAddress()->currentText(); }

    // A real click on the page's surface; the engine takes input only once it has painted the page.
    static void ClickPage(WebBrowser *page, QPoint pos)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page->window()));
        ASSERT_NE(page->focusProxy(), nullptr);
        ASSERT_TRUE(ovtest::PageTakesInput(page->page(), page->focusProxy()));
        QTest::mouseClick(page->focusProxy(), Qt::LeftButton, {}, pos);
    }

    TempDir runtime_, app_, desktop_;
    QString webSite_; // the maker's site, when a test serves it
    QString updateServer_; // the update server, when a test serves one
    bool allowUnsigned_ = false; // version records taken unsigned, for a test's own
    QString viewState_; // none kept unless a test asks
    int pageSleepDelayMs_ = ServerConfig{}.pageSleepDelayMs;
    QWebEngineProfile profile_;
    std::unique_ptr<Application> program_; // outlives the test's windows
    QString question_;
    QStringList buttons_;
    std::unique_ptr<QTimer> poll_;
};

} // namespace ovtest
