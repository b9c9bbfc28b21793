// OrvaneUpdate: installs a new edition of Orvane.

#include "AppDir.h"
#include "ErrorBoxApplication.h"

#include <QLabel>

int main(int argc, char *argv[])
{
    ov::ErrorBoxApplication app(argc, argv);
    app.setApplicationName(ov::ProgramFile("OrvaneUpdate"));
    QLabel window(QString::fromUtf16(u"Orvane更新程序-Tavrin"));
    window.setWindowTitle(QString::fromUtf16(u"Orvane更新程序-Tavrin"));
    window.setMinimumSize(383, 235);
    window.setAlignment(Qt::AlignCenter);
    window.show();
    return app.exec();
}
