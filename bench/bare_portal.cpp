// The least a portal window needs: a tree of Chinese captions beside one web view, both showing what
// Orvane shows at rest. The yardstick for Orvane's idle memory.
// Plain on purpose: whatever the engine needs to run here (no sandbox as root, no GPU) comes from the
// environment that the benchmark sets for both programs.
// Usage: bare_portal <directory.csv> <start page address>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QSplitter>
#include <QTreeWidget>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare portal"));
    auto *split = new QSplitter(&window);
    auto *tree = new QTreeWidget(split);
    tree->setHeaderHidden(true);
    QFile csv(QString::fromLocal8Bit(argv[1]));
    if (csv.open(QIODevice::ReadOnly)) {
        while (!csv.atEnd()) {
            const QString line = QString::fromUtf8(csv.readLine()).trimmed();
            const QStringList f = line.split(QLatin1Char(','));
            if (line.startsWith(QLatin1Char('#')) || f.size() < 6)
                continue;
            new QTreeWidgetItem(tree, {f[3] + QStringLiteral("(") + f[5] + QStringLiteral(")")});
        }
    }
    auto *view = new QWebEngineView(split);
    view->setUrl(QUrl(QString::fromLocal8Bit(argv[2])));
    split->setSizes({209, 684});
    window.setCentralWidget(split);
    window.showMaximized();
    return app.exec();
}
