// The smallest tabbed Qt WebEngine program: the yardstick for Orvane's memory.
// Usage: bare_webview [pages]

#include "EngineSetup.h"

#include <QApplication>
#include <QTabWidget>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    ov::PrepareBrowserEngine();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    QTabWidget tabs;
    tabs.setWindowTitle(QStringLiteral("bare webview"));
    for (int i = 0; i < pages; ++i) {
        auto *view = new QWebEngineView(&tabs);
        view->setUrl(QUrl(QStringLiteral("about:blank")));
        tabs.addTab(view, QString::number(i + 1));
    }
    tabs.resize(1024, 700);
    tabs.show();
    return app.exec();
}
