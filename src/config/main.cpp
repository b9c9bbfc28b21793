// OVConfig: edits Orvane's options; it runs only while Orvane runs.

#include "config/FrmConfigMain.h"
#include "platform/Autostart.h"
#include "platform/ErrorBoxApplication.h"
#include "platform/ProcessList.h"
#include "settings/AppDir.h"

int main(int argc, char *argv[])
{
    ov::ErrorBoxApplication app(argc, argv);
    app.setApplicationName(ov::ProgramFile("OVConfig"));
    if (!ov::IsMainProgramRunning(ov::ProgramFile("Orvane")))
        return 0; // silently: there is nothing to configure without Orvane
    ov::TFrmConfigMain window(ov::ResolveAppPaths(), ov::AutostartEntry::DefaultFolder());
    window.show();
    return app.exec();
}
