/*
 * Polls a predicate while running Qt events in slices of up to 20 ms; Pump is the same wait with a
 * predicate that never holds.
 */
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace orbi::test {

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return pred();
}

void Pump(int ms) {
    WaitUntil([] { return false; }, ms);
}

} // namespace orbi::test
