/*
 * Turns termination signals into an ordinary callback on the event loop: report() writes one byte
 * to a pipe, and a socket notifier on the read end drains it and runs the handler.
 */
#include "platform/desktop/TerminationSignals.h"

#include <csignal>
#include <fcntl.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <unistd.h>

namespace desktop {

namespace {

// The write end of the pipe the handler reports through: write(2) is safe in a signal handler.
int gWriteEnd = -1;

void report(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
}

} // namespace

void onTerminationSignal(std::function<void()> handler)
{
    int ends[2];
    // A second call returns here, keeping the first handler.
    if (gWriteEnd >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    gWriteEnd = ends[1];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd = ends[0], handler] {
        char bytes[16];
        // Empties the non-blocking pipe first, so several signals waiting together give one
        // handler call.
        while (::read(readEnd, bytes, sizeof bytes) > 0) { }
        handler();
    });
    struct sigaction action { };
    action.sa_handler = report;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted system calls resume where they can, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace desktop
