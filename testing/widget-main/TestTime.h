#pragma once
// Time passing in a widget test, measured by the event loop rather than slept through.

#include <QTest>
#include <QTimer>

namespace test_time {

// Runs the event loop until a timer of period ms has fired count times: that much time
// has passed, and whatever fell due meanwhile has been delivered. For checking that
// nothing happens over a stretch of time; false if the loop never got there.
inline bool LetPeriodsPass(int count, int ms)
{
    QTimer reference;
    reference.setTimerType(Qt::PreciseTimer);
    int fired = 0;
    QObject::connect(&reference, &QTimer::timeout, [&fired] { ++fired; });
    reference.start(ms);
    return QTest::qWaitFor([&fired, count] { return fired >= count; }, 10000 + count * ms);
}

}  // namespace test_time
