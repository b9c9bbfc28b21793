#include "platform/ErrorBoxApplication.h"

#include "platform/Log.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>

namespace ov {

void ShowErrorBox(const std::exception &e)
{
    // the box is gone once answered; the log keeps what the user saw for a report
    qCCritical(lcShell).noquote() << "error shown to the user:" << e.what();
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), QString::fromUtf8(e.what()));
}

ErrorBoxApplication::ErrorBoxApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // a missing catalogue leaves Qt's English texts, which is no reason not to start
    if (qt_.load(chinese, QStringLiteral("qt"), QStringLiteral("_"), folder))
        installTranslator(&qt_);
    if (webEngine_.load(chinese, QStringLiteral("qtwebengine"), QStringLiteral("_"), folder))
        installTranslator(&webEngine_);
}

bool ErrorBoxApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowErrorBox(e);
    }
    return false;
}

} // namespace ov
