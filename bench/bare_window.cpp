// The smallest Qt window program: the yardstick for Orvane's start-up time.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("bare window"));
    w.showMaximized();
    return app.exec();
}
