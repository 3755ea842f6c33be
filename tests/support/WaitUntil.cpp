/*
 * Polls done() between 2 ms slices of event handling, checking it before the clock each round.
 */
#include "WaitUntil.h"

#include <QElapsedTimer>
#include <QTest>

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(2);
    }
    return true;
}
