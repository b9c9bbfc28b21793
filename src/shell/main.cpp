// Orvane: the IT portal's main program.

#include "browser/EngineSetup.h"
#include "directory/Database.h"
#include "directory/DirectoryViewState.h"
#include "platform/DesktopShortcut.h"
#include "platform/ErrorBoxApplication.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/SignalWatcher.h"
#include "settings/AppDir.h"
#include "shell/FrmMain.h"

int main(int argc, char *argv[])
{
    ov::HttpGlobalInit();
    const ov::AppPaths paths = ov::ResolveAppPaths();
    // Beside the user's data, where a user finds it to attach to a report.
    ov::InstallLogFile(paths.dataDir + QStringLiteral("Orvane.log"));
    ov::PrepareBrowserEngine();
    ov::ErrorBoxApplication app(argc, argv);
    app.setApplicationName(ov::ProgramFile("Orvane"));
    app.setDesktopFileName(QStringLiteral("orvane")); // the menu entry the desktop matches the window to
    app.setQuitOnLastWindowClosed(false); // closing the window only hides it to the tray

    // The database download may still be exchanging the file when the program ends (it is never
    // halted), so the data module it uses is deliberately left alive until the process is gone.
    auto *dm = new ov::TDM(paths.dataDir); // opens its file on the first statement
    ov::MainWindowSetup setup{paths, ov::UserDesktopFolder(), ov::ServerConfig::Load(paths), nullptr, dm,
                              ov::DirectoryViewState::UserFile()};
    ov::TFrmMain window(std::move(setup));
    QObject::connect(&window, &ov::TFrmMain::Ended, &app, [] { QCoreApplication::exit(0); });
    try {
        if (!window.FormCreate(app.arguments().mid(1)))
            return 0; // another copy runs
    } catch (const std::exception &e) {
        ov::ShowErrorBox(e);
    }

    // An end asked for from outside (kill, Ctrl+C, the session ending) runs the same orderly shutdown.
    ov::SignalWatcher watcher;
    auto endFromOutside = [&window] {
        window.ShutDown();
        emit window.Ended();
    };
    QObject::connect(&watcher, &ov::SignalWatcher::TerminationRequested, &window, endFromOutside);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, endFromOutside);
    return app.exec();
}
