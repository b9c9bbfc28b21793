#include "platform/Launch.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace ov {

bool StartProgram(const QString &path)
{
    QProcess p;
    p.setProgram(path);
    p.setWorkingDirectory(QFileInfo(path).absolutePath());
    p.setStandardInputFile(QProcess::nullDevice());
    return p.startDetached();
}

namespace {

// Between fork and exec in a process with threads only async-signal-safe calls are allowed; a failure
// is reported to the parent through `report` as errno.
[[noreturn]] void ExecOpenProgram(int fd, const char *dir, int report)
{
    const pid_t grandchild = ::fork();
    if (grandchild > 0)
        ::_exit(0); // the program is adopted by init, so nobody has to wait for it
    int error = errno;
    if (grandchild == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != STDIN_FILENO)
            ::dup2(null, STDIN_FILENO);
        // nothing of ours but the package itself (and the report, closed by exec) reaches the program
        const int low = std::min(fd, report), high = std::max(fd, report);
        if (low > 3)
            ::close_range(3, static_cast<unsigned>(low) - 1, 0);
        if (high > low + 1)
            ::close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
        ::close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
        // a script's interpreter opens it again through /dev/fd, so the descriptor must survive exec
        const int flags = ::fcntl(fd, F_GETFD);
        char *const argv[] = {const_cast<char *>("OrvaneNew"), nullptr};
        if (::chdir(dir) == 0 && flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0)
            ::fexecve(fd, argv, environ);
        error = errno;
    }
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

} // namespace

bool StartOpenProgram(int fd, const QString &workingDir)
{
    const QByteArray dir = QFile::encodeName(workingDir);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ExecOpenProgram(fd, dir.constData(), report[1]);
    }
    ::close(report[1]);
    if (child > 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // the report's write end closes at a successful exec, so nothing arrives then
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return child > 0 && n == 0;
}

void CloseInheritedDescriptors()
{
    DIR *dir = ::opendir("/proc/self/fd"); // opened close-on-exec, so never among them
    if (!dir)
        return;
    std::vector<int> inherited;
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || end == entry->d_name || fd < 3 || fd == ::dirfd(dir))
            continue;
        // files and folders only: a socket or pipe may be handed over on purpose (a display's connection)
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        struct stat st {};
        if (flags >= 0 && !(flags & FD_CLOEXEC) && ::fstat(static_cast<int>(fd), &st) == 0
            && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            inherited.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
    for (const int fd : inherited)
        ::close(fd);
}

} // namespace ov
