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
    const ov::AppPaths paths = ov::ResolveAppPaths();
    ov::updater::TFrmMain window(paths, ov::ServerConfig::Load(paths));
    window.show();
    return app.exec();
}
