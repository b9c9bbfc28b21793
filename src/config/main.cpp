// OVConfig: edits Orvane's options.

#include "AppDir.h"
#include "ErrorBoxApplication.h"

#include <QLabel>

int main(int argc, char *argv[])
{
    ov::ErrorBoxApplication app(argc, argv);
    app.setApplicationName(ov::ProgramFile("OVConfig"));
    QLabel window(QString::fromUtf16(u"Orvane软件配置"));
    window.setWindowTitle(QString::fromUtf16(u"Orvane软件配置"));
    window.setMinimumSize(360, 200);
    window.setAlignment(Qt::AlignCenter);
    window.show();
    return app.exec();
}
