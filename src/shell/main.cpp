// Orvane: the IT portal's main program.

#include "browser/EngineSetup.h"
#include "directory/DirectoryViewState.h"
#include "platform/DesktopShortcut.h"
#include "platform/ErrorBoxApplication.h"
#include "platform/HttpClient.h"
#include "platform/Launch.h"
#include "platform/Log.h"
#include "platform/NetworkProfile.h"
#include "platform/PageProxy.h"
#include "platform/ProxyLoginDialog.h"
#include "settings/AppDir.h"
#include "shell/Application.h"
#include "shell/FrmMain.h"

int main(int argc, char *argv[])
{
    ov::CloseInheritedDescriptors();
    ov::HttpGlobalInit();
    const ov::AppPaths paths = ov::ResolveAppPaths();
    // Beside the user's data, where a user finds it to attach to a report.
    ov::InstallLogFile(paths.dataDir + QStringLiteral("Orvane.log"));
    ov::PrepareBrowserEngine();
    ov::ErrorBoxApplication app(argc, argv);
    app.setApplicationName(ov::ProgramFile("Orvane"));
    app.setDesktopFileName(QStringLiteral("orvane")); // the menu entry the desktop matches the window to
    app.setQuitOnLastWindowClosed(false); // closing the window only hides it to the tray
    // before the first transfer and the first page
    ov::ApplyNetworkProfile(paths.dataDir + QStringLiteral("SysOption.orv"));
    ov::InstallProxyLoginQuestion();

    ov::Application orvane(ov::AppSetup{paths, ov::ServerConfig::Load(paths), true});
    // Exit, a signal from outside, the session ending and the hand-over to OrvaneUpdate all end here.
    QObject::connect(&orvane, &ov::Application::Ended, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &orvane, &ov::Application::EndForTheSystem);
    ov::TFrmMain window(orvane, ov::MainWindowSetup{ov::UserDesktopFolder(), nullptr, ov::DirectoryViewState::UserFile()});
    try {
        if (!window.FormCreate(app.arguments().mid(1)))
            return 0; // another copy runs
    } catch (const std::exception &e) {
        ov::ShowErrorBox(e);
    }
    return app.exec();
}
