// Orvane's main window as main.cpp makes it, in the application folder given, driven by bench/soak.sh
// through its public face alone: nothing of this is in Orvane itself, so the user never meets it.
// Commands come on standard input, one a line; each is answered "done <command>" on standard output
// once it has ended ("failed <command>" when it could not):
//   refresh   a full count refresh of the directory, to its end
//   page URL  URL opened in a new page, loaded, and the page closed
//   tray      the window to the tray and back
//   exchange  the directory fetched from the update server, put in place of the file, the lists reloaded
//   trim      the memory trimming's own work, once
// "ready" comes first, once the start's own work is done.

#include "browser/EngineSetup.h"
#include "browser/FrmWeb.h"
#include "browser/PageModel.h"
#include "directory/Database.h"
#include "directory/DirectoryPanel.h"
#include "online/Downloads.h"
#include "platform/ErrorBoxApplication.h"
#include "platform/HttpClient.h"
#include "platform/Memory.h"
#include "settings/AppDir.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Calls `then(true)` once `done` holds, checked every 20 ms, or `then(false)` after `ms`.
void When(std::function<bool()> done, std::function<void(bool)> then, int ms = 120000)
{
    auto *poll = new QTimer;
    const QDeadlineTimer deadline(ms);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, done = std::move(done), then = std::move(then), deadline] {
        const bool ok = done();
        if (!ok && !deadline.hasExpired())
            return;
        poll->stop(); // `then` may run an event loop of its own, where the poll must not fire again
        poll->deleteLater();
        then(ok);
    });
    poll->start(20);
}

class Driver {
public:
    Driver(ov::TFrmMain &window, ov::TDM &db, QString appDir, QString updateServer)
        : window_(window), db_(db), appDir_(std::move(appDir)), updateServer_(std::move(updateServer))
    {
    }

    void Take(const QByteArray &line)
    {
        queue_.push_back(line.trimmed());
        if (!busy_)
            Next();
    }

    bool StartDone() const { return window_.FrmWeb() && !window_.Directory()->IsLoading(); }

private:
    void Next()
    {
        if (queue_.empty()) {
            busy_ = false;
            return;
        }
        busy_ = true;
        const QByteArray line = queue_.front();
        queue_.pop_front();
        const qsizetype blank = line.indexOf(' ');
        const QByteArray command = blank < 0 ? line : line.left(blank);
        auto answer = [this, command](bool ok) {
            std::printf("%s %s\n", ok ? "done" : "failed", command.constData());
            std::fflush(stdout);
            Next();
        };
        if (command == "refresh")
            Refresh(answer);
        else if (command == "page")
            Page(QString::fromUtf8(line.mid(blank + 1)), answer);
        else if (command == "tray")
            Tray(answer);
        else if (command == "exchange")
            Exchange(answer);
        else if (command == "trim") {
            ov::TrimMemory();
            answer(true);
        }
        else
            answer(false);
    }

    void Refresh(const std::function<void(bool)> &answer)
    {
        QAction *all = window_.Directory()->bbtnRefreshAllList();
        all->trigger();
        // the action stays off for as long as the refresh runs
        if (all->isEnabled())
            return answer(false);
        When([all] { return all->isEnabled(); }, answer);
    }

    void Page(const QString &url, const std::function<void(bool)> &answer)
    {
        QTabWidget *tabs = window_.FrmWeb()->Tabs();
        const int before = tabs->count();
        window_.FrmWeb()->Model().OpenInNewPage(url);
        // the new page's own load, not the first page's: a page closed before it loads costs the engine little
        auto *page = tabs->count() > before ? qobject_cast<QWebEngineView *>(tabs->widget(tabs->count() - 1)) : nullptr;
        if (!page)
            return answer(false);
        auto ended = std::make_shared<int>(0); // 1 loaded, -1 failed
        QObject::connect(page, &QWebEngineView::loadFinished, page, [ended](bool ok) { *ended = ok ? 1 : -1; });
        When([ended] { return *ended != 0; }, [this, tabs, before, answer, ended](bool finished) {
            const bool loaded = finished && *ended > 0;
            window_.FrmWeb()->Model().CloseActivePage();
            When([tabs, before] { return tabs->count() == before; }, [answer, loaded](bool closed) { answer(loaded && closed); });
        }, 30000);
    }

    void Tray(const std::function<void(bool)> &answer)
    {
        window_.TrayClick();
        When([this] { return !window_.isVisible(); }, [this, answer](bool hidden) {
            window_.TrayClick();
            When([this] { return window_.isVisible(); }, [answer, hidden](bool shown) { answer(hidden && shown); }, 10000);
        }, 10000);
    }

    void Exchange(const std::function<void(bool)> &answer)
    {
        auto arrived = std::make_shared<std::atomic<int>>(0); // 1 arrived, -1 failed
        auto *job = new ov::TDownOldData(appDir_, updateServer_, ov::CheckedRecord{}, db_, [](const std::atomic<bool> &) {},
                                         [arrived] { *arrived = 1; }, [arrived](ov::UpdateCause) { *arrived = -1; });
        job->start();
        When([arrived] { return *arrived != 0; }, [this, arrived, answer](bool ended) {
            if (!ended || *arrived < 0)
                return answer(false);
            window_.Directory()->ReloadDirLists();
            When([this] { return !window_.Directory()->IsLoading(); }, answer);
        });
    }

    ov::TFrmMain &window_;
    ov::TDM &db_;
    QString appDir_, updateServer_;
    std::deque<QByteArray> queue_;
    bool busy_ = false;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak_driver <application folder, ending in />\n");
        return 2;
    }
    ov::HttpGlobalInit();
    const ov::AppPaths paths = ov::AppPaths::Portable(QString::fromLocal8Bit(argv[1]));
    ov::PrepareBrowserEngine();
    ov::ErrorBoxApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const ov::ServerConfig servers = ov::ServerConfig::Load(paths);
    ov::Application orvane(ov::AppSetup{paths, servers});
    ov::TFrmMain window(orvane, ov::MainWindowSetup{});
    if (!window.FormCreate({}))
        return 1;
    Driver driver(window, orvane.Db(), paths.dataDir, servers.updateServer);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            orvane.End();
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            driver.Take(pending.left(end));
    });
    When([&driver] { return driver.StartDone(); }, [](bool ok) {
        std::printf("%s\n", ok ? "ready" : "failed start");
        std::fflush(stdout);
    });
    return app.exec();
}
