/*
 * Starts a built program as a child process inside a sandbox folder, and gives tests an X display
 * of their own to run it on. InstallProgram copies the binary into the application folder unless
 * the same bytes are already there. The ProgramRun constructor then points HOME and
 * XDG_RUNTIME_DIR into the sandbox and starts the copy with its output forwarded; the destructor
 * kills it if it still runs. Window queries go to xdotool and xprop on the run's display through
 * Run. BareDisplay starts Xvfb, reads back the display number it chose, starts openbox there and
 * polls until openbox has claimed the root window; its destructor stops openbox before the server.
 */
#include "support/ProgramRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace ovtest {
namespace {

// Runs a helper tool for at most 10 s and returns its standard output as UTF-8. A non-empty
// display sets DISPLAY for that tool only. If the tool fails to start or runs too long, whatever
// output was read so far comes back, possibly empty, and no error is raised.
QString Run(const QString &program, const QStringList &args, const QString &display = QString())
{
    QProcess p;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A file that cannot be opened reads as an empty array.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QString InstallProgram(const QString &binary, const QString &appDir)
{
    // Plain concatenation, so appDir must end in "/" as TempDir::Path does: "/tmp/a/" plus "app"
    // gives "/tmp/a/app".
    const QString target = appDir + QFileInfo(binary).fileName();
    // a copy already there may be running: it keeps its file, which must not be pulled from under it
    if (QFileInfo::exists(target) && ReadFile(target) == ReadFile(binary))
        return target;
    // A differing older copy is removed first because QFile::copy does not overwrite an existing
    // file.
    QFile::remove(target);
    if (!QFile::copy(binary, target))
        throw std::runtime_error("cannot copy " + binary.toStdString());
    return target;
}

ProgramRun::ProgramRun(const QString &binary, const QString &appDir, const QString &sandbox, const QStringList &args,
                       const QString &display)
    : display_(display)
{
    const QString program = InstallProgram(binary, appDir);
    // mkpath creates the parent folders as well, so HOME exists with a Desktop folder before the
    // program starts.
    QDir(sandbox).mkpath(QStringLiteral("home/Desktop"));
    QDir(sandbox).mkpath(QStringLiteral("runtime"));
    // Owner-only access (0700), which the XDG base directory rules require of XDG_RUNTIME_DIR.
    QFile::setPermissions(sandbox + QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), sandbox + QStringLiteral("home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sandbox + QStringLiteral("runtime"));
    // With these two variables gone, the program's XDG lookups fall back to their defaults under
    // the sandbox HOME instead of the user's settings.
    env.remove(QStringLiteral("XDG_DESKTOP_DIR"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    proc_.setProcessEnvironment(env);
    proc_.setWorkingDirectory(sandbox);
    // The child's stdout and stderr go straight to the test's output, so nothing can be read back
    // from proc_.
    proc_.setProcessChannelMode(QProcess::ForwardedChannels);
    proc_.start(program, args);
    if (!proc_.waitForStarted(10000))
        throw std::runtime_error("cannot start " + program.toStdString());
}

ProgramRun::~ProgramRun()
{
    // SIGKILL, so the program gets no chance to clean up. The wait of up to 5 s lets the process
    // be reaped before proc_ is destroyed.
    if (proc_.state() != QProcess::NotRunning) {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
}

bool ProgramRun::WaitForExit(int ms)
{
    // A process that has already ended counts as exited at once, because waitForFinished returns
    // false when no process is running.
    return proc_.state() == QProcess::NotRunning || proc_.waitForFinished(ms);
}

// Goes through kill(2) directly because QProcess can only send its own terminate and kill, while
// tests may need any signal, such as SIGHUP.
void ProgramRun::Signal(int sig)
{
    ::kill(static_cast<pid_t>(Pid()), sig);
}

QStringList ProgramRun::WindowTitles(bool visibleOnly, bool minimisedOnly) const
{
    QStringList search{QStringLiteral("search"), QStringLiteral("--pid"), QString::number(Pid())};
    if (visibleOnly)
        search << QStringLiteral("--onlyvisible");
    QStringList titles;
    // One window id per output line. Empty lines are skipped, so a program with no windows yields
    // an empty list.
    const QStringList ids = Run(QStringLiteral("xdotool"), search, display_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        // With minimisedOnly set, a window is kept only when xprop reports its WM_STATE as Iconic;
        // a window without that property is dropped.
        if (minimisedOnly
            && !Run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")}, display_)
                    .contains(QStringLiteral("window state: Iconic")))
            continue;
        // trimmed removes the newline that xdotool prints after each name.
        titles << Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}, display_).trimmed();
    }
    return titles;
}

QStringList ProgramRun::VisibleWindowTitles() const { return WindowTitles(true, false); }
// Searches every window, not just visible ones, because a minimised window is not viewable and
// --onlyvisible would leave it out.
QStringList ProgramRun::MinimisedWindowTitles() const { return WindowTitles(false, true); }

BareDisplay::BareDisplay()
{
    // Xvfb picks a display no other server holds and writes its number once it serves it, so tests that
    // make displays at the same time never meet on one.
    server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
    if (!server_.waitForStarted(5000))
        throw std::runtime_error("cannot start Xvfb");
    QByteArray number;
    const QDeadlineTimer deadline(10000);
    // Each wait gets the time left on one shared 10 s deadline, but never less than 1 ms, so an
    // expired deadline still gives a positive timeout.
    while (!number.contains('\n') && server_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
        number += server_.readAllStandardOutput();
    if (!number.contains('\n'))
        throw std::runtime_error("no display could be started");
    // With -displayfd 1, Xvfb writes the display number and a newline to stdout: "5\n" becomes
    // ":5".
    name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    // DISPLAY is changed only in openbox's environment; the test process keeps its own.
    windowManager_.setProcessEnvironment(env);
    windowManager_.start(QStringLiteral("openbox"), {});
    if (!windowManager_.waitForStarted(5000))
        throw std::runtime_error("cannot start openbox");
    // the manager is up once it has claimed the screen; a test on a display without it would see
    // windows no manager ever placed
    const auto managed = [this] {
        // A window manager sets _NET_SUPPORTING_WM_CHECK on the root window (EWMH), and xprop
        // prints a window id once the property exists.
        return Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, name_)
            .contains(QStringLiteral("window id"));
    };
    // Up to 200 polls 50 ms apart, about 10 s plus the time xprop takes.
    for (int i = 0; i < 200 && !managed(); ++i)
        QThread::msleep(50);
    if (!managed())
        throw std::runtime_error("openbox did not take the display");
}

BareDisplay::~BareDisplay()
{
    // openbox is stopped first, while its display still exists.
    if (windowManager_.state() != QProcess::NotRunning) {
        windowManager_.terminate();
        windowManager_.waitForFinished(5000);
    }
    server_.terminate();
    server_.waitForFinished(5000);
}

} // namespace ovtest
