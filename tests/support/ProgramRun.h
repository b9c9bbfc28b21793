#pragma once
// Runs a built program from a temporary application folder, as a user would start it.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

namespace ovtest {

class ProgramRun {
public:
    // Copies `binary` into `appDir` and starts it there with `args`. HOME and XDG_RUNTIME_DIR point
    // into `sandbox` so the run touches nothing of the user's.
    ProgramRun(const QString &binary, const QString &appDir, const QString &sandbox, const QStringList &args,
               const QString &display = QString());
    ~ProgramRun();

    qint64 Pid() const { return proc_.processId(); }
    bool WaitForExit(int ms);
    int ExitCode() const { return proc_.exitCode(); }
    bool Crashed() const { return proc_.exitStatus() == QProcess::CrashExit; }
    void Signal(int sig);

    // Titles of the program's windows that are on screen.
    QStringList VisibleWindowTitles() const;
    // Titles of the program's windows that the window manager holds minimised (ICCCM iconic state).
    QStringList MinimisedWindowTitles() const;

private:
    QStringList WindowTitles(bool visibleOnly, bool minimisedOnly) const;

    QProcess proc_;
    QString display_;
};

// Copies `binary` into `appDir` (keeping it executable), unless the same program is there already, and
// returns the copy's path.
QString InstallProgram(const QString &binary, const QString &appDir);

// An X display of its own for as long as the object lives: a desktop with a window manager (openbox)
// and without any tray host.
class BareDisplay {
public:
    BareDisplay();
    ~BareDisplay();
    const QString &Name() const { return name_; }

private:
    QProcess server_;
    QProcess windowManager_;
    QString name_;
};

} // namespace ovtest
