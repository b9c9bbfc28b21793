// The smallest tabbed Qt WebEngine program: the yardstick for Orvane's memory.
// Plain on purpose: what the engine needs to run here comes from bench/lib.sh, for both programs.
// Usage: bare_webview [pages]

#include <QApplication>
#include <QTabWidget>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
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
