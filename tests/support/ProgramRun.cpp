#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <stdexcept>

namespace ovtest {
namespace {

QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

QString InstallProgram(const QString &binary, const QString &appDir)
{
    const QString target = appDir + QFileInfo(binary).fileName();
    QFile::remove(target);
    if (!QFile::copy(binary, target))
        throw std::runtime_error("cannot copy " + binary.toStdString());
    return target;
}

ProgramRun::ProgramRun(const QString &binary, const QString &appDir, const QString &sandbox, const QStringList &args)
{
    const QString program = InstallProgram(binary, appDir);
    QDir(sandbox).mkpath(QStringLiteral("home/Desktop"));
    QDir(sandbox).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(sandbox + QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), sandbox + QStringLiteral("home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sandbox + QStringLiteral("runtime"));
    env.remove(QStringLiteral("XDG_DESKTOP_DIR"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    proc_.setProcessEnvironment(env);
    proc_.setWorkingDirectory(sandbox);
    proc_.setProcessChannelMode(QProcess::ForwardedChannels);
    proc_.start(program, args);
    if (!proc_.waitForStarted(10000))
        throw std::runtime_error("cannot start " + program.toStdString());
}

ProgramRun::~ProgramRun()
{
    if (proc_.state() != QProcess::NotRunning) {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
}

bool ProgramRun::WaitForExit(int ms)
{
    return proc_.state() == QProcess::NotRunning || proc_.waitForFinished(ms);
}

void ProgramRun::Signal(int sig)
{
    ::kill(static_cast<pid_t>(Pid()), sig);
}

QStringList ProgramRun::VisibleWindowTitles() const
{
    QStringList titles;
    const QStringList ids = Run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(Pid())})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids)
        titles << Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
    return titles;
}

} // namespace ovtest
