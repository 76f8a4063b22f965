/*
 * Turns SIGTERM, SIGHUP, SIGINT and the session manager's commit-data request into the Qt signal
 * Ending. The signal handler does no more than write a byte to a pipe; a socket notifier on the
 * read end wakes the event loop, where readSignals drains the pipe and emits. The pipe ends and
 * the previous handlers are process-wide, so just the object that finds the write end unset takes
 * the signals. A second object still relays commit-data requests.
 */
#include "SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace orca::app {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

// The pipe the handler writes to; -1 while no object listens.
std::atomic<int> g_writeEnd{-1};
int g_readEnd = -1;
std::array<struct sigaction, kSignals.size()> g_previous{};

extern "C" void onSignal(int signal) {
    // write may change errno, and the interrupted code may be about to read its own value.
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a notice that has not been read.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { emit Ending(); },
                Qt::DirectConnection);
    if (g_writeEnd.load() >= 0)
        return;
    int fds[2];
    // Non-blocking at both ends: the handler must not stall on a full pipe, and the loop in
    // readSignals must end once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_readEnd = fds[0];
    // Stored before the handlers are installed, so that a signal arriving at once finds the pipe.
    g_writeEnd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    notifier_ = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SessionEnd::readSignals);
    active_ = true;
}

SessionEnd::~SessionEnd() {
    if (!active_)
        return;
    // The previous handlers return before the pipe closes, so that a later signal does not reach
    // onSignal with its descriptor gone.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    notifier_.reset();
    const int writeEnd = g_writeEnd.exchange(-1);
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

void SessionEnd::readSignals() {
    unsigned char bytes[16];
    bool any = false;
    // Signals that arrive together make one notice: SIGTERM and SIGHUP before the loop runs leave
    // two bytes and emit Ending once.
    while (::read(g_readEnd, bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        emit Ending();
}

}  // namespace orca::app
