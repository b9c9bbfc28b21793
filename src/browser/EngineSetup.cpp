#include "browser/EngineSetup.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <unistd.h>

namespace ov {
namespace {

QtMessageHandler passOn = nullptr;

// On the software path the engine and the platform still look for the OpenGL they were told not to
// use, and say they found none: nothing a user or a packager can act on.
void DropOpenGlProbes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && (message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context"))
            || message.startsWith(QLatin1String("No suitable graphics backend found"))))
        return;
    if (passOn)
        passOn(type, context, message);
}

void AddChromiumFlag(const QByteArray &flag)
{
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.split(' ').contains(flag))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + ' ' + flag).trimmed());
}

} // namespace

void PrepareBrowserEngine()
{
    // The engine's account of its graphics set-up at every start tells a user nothing to act on.
    // QT_LOGGING_RULES still brings it back for a developer.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (::geteuid() == 0) {
        // root cannot have the sandbox; asked for as a switch, that is not reported as the user's choice
        AddChromiumFlag("--no-sandbox");
        AddChromiumFlag("--disable-gpu");
    }
    // Without its GPU the engine draws every page in software already; an OpenGL scene on top would
    // run on a software rasteriser too, and hold its compiler and copies of every frame for nothing.
    if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--disable-gpu")) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return;
    }
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!passOn)
        passOn = qInstallMessageHandler(DropOpenGlProbes);
}

} // namespace ov
