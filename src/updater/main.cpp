// OrvaneUpdate: installs a new edition of Orvane.

#include "AppDir.h"
#include "ErrorBoxApplication.h"
#include "FrmDown.h"
#include "HttpClient.h"

int main(int argc, char *argv[])
{
    ov::HttpGlobalInit();
    ov::ErrorBoxApplication app(argc, argv);
    app.setApplicationName(ov::ProgramFile("OrvaneUpdate"));
    const QString appDir = ov::GetAppDir();
    ov::updater::TFrmMain window(appDir, ov::ServerConfig::Load(appDir));
    window.show();
    return app.exec();
}
