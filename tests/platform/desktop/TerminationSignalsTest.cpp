/*
 * Raises three termination signals in the test's own process and checks that the handler runs once
 * for each, and only from the event loop. The handler must be installed first, since the default
 * action of these signals ends the process.
 */
#include "platform/desktop/TerminationSignals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

TEST(TerminationSignals, EachSignalReachesTheHandlerFromTheEventLoop)
{
    int calls = 0;
    desktop::onTerminationSignal([&] { ++calls; });
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const int before = calls;
        std::raise(signal);
        // Not from inside the signal handler: only once the event loop runs.
        EXPECT_EQ(calls, before);
        QElapsedTimer timer;
        timer.start();
        while (calls == before && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(calls, before + 1) << signal;
    }
}
