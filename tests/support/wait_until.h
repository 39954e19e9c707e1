#pragma once
// Event-loop waiting for GoogleTest widget tests. QTRY_VERIFY reports to
// QTest's own result log, which GoogleTest never reads, so a timed-out wait
// would pass silently; these give a result to assert on instead.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace voskel::testing {

// Processes events until `condition` holds or `timeout_ms` have passed.
template <typename Condition>
[[nodiscard]] bool wait_until(Condition condition, int timeout_ms = 5000)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone never runs deleteLater from the same loop level.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qSleep(2);
    }
    return true;
}

}  // namespace voskel::testing
