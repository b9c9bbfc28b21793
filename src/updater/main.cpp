// OrvaneUpdate: installs a new edition of Orvane.

#include "platform/ErrorBoxApplication.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "settings/AppDir.h"
#include "updater/FrmDown.h"
#include "updater/UpdateJob.h"

#include <QMessageBox>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    ov::HttpGlobalInit();
    ov::ErrorBoxApplication app(argc, argv);
    app.setApplicationName(ov::ProgramFile("OrvaneUpdate"));
    // two updaters would overwrite each other's download; the second says so and ends
    const ov::SingleInstanceLock lock(QString::fromLatin1(ov::kUpdaterLock));
    if (!lock.Acquired()) {
        const QString text = QString::fromUtf16(u"Orvane更新程序已在运行。");
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        QMessageBox box(QMessageBox::Information, app.applicationName(), text, QMessageBox::Ok);
        QTimer::singleShot(5000, &box, &QMessageBox::accept);
        box.exec();
        return 1;
    }
    const ov::AppPaths paths = ov::ResolveAppPaths();
    // the details behind what the window says go where Orvane's own go; Orvane has ended by now
    ov::InstallLogFile(paths.dataDir + QStringLiteral("Orvane.log"));
    // holding the lock, no other updater's package file can be in use
    ov::RemoveStalePackageFiles(paths.dataDir);
    ov::updater::TFrmMain window(paths, ov::ServerConfig::Load(paths));
    window.show();
    return app.exec();
}
