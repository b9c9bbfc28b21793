/*
 * Turns SIGTERM, SIGINT and SIGHUP into TerminationRequested. The handler writes one byte into one
 * end of a socket pair; a notifier on the other end drains it in the event loop and emits the
 * signal.
 */
#include "platform/SignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ov {
namespace {

// Shared with the signal handler: [0] is written by it, [1] read by the notifier; -1 means no
// watcher exists.
int g_fds[2] = {-1, -1};

extern "C" void OnSignal(int)
{
    char c = 1;
    // Only async-signal-safe calls here; a full pipe means a wake-up is pending already.
    ssize_t r = ::write(g_fds[0], &c, 1);
    (void)r;
}

} // namespace

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    if (g_fds[0] >= 0)
        throw std::logic_error("only one SignalWatcher per process");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        // The socket is non-blocking, so the loop ends once it is empty; several signals arriving
        // together give one emission.
        while (::read(g_fds[1], buf, sizeof buf) > 0) {
        }
        emit TerminationRequested();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    // The default actions come back before the descriptors close, so no later signal reaches the
    // handler with closed descriptors.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    delete notifier_;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

} // namespace ov
