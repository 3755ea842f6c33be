#pragma once
// Wakes the thread this object lives in from any other thread: woken() comes
// through its event loop. What travels goes under the caller's own lock; the
// wake-up is an eventfd rather than a queued Qt event, whose hand-over
// ThreadSanitizer cannot see.
#include <QObject>

class ThreadWake : public QObject
{
    Q_OBJECT
public:
    explicit ThreadWake(QObject* parent = nullptr);
    ~ThreadWake() override;

    // From any thread; wakes once for any number of calls before it is served.
    void Wake();

signals:
    void woken();

private:
    const int m_fd;
};
