/*
 * Turns calls from other threads into a signal through an eventfd counter, which a notifier in the
 * owner's event loop watches.
 */
#include "platform/ThreadWake.h"

#include <QSocketNotifier>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

ThreadWake::ThreadWake(QObject* parent) : QObject(parent), m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0)
        return;
    auto* notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // Reading takes the whole count and resets it to zero: three Wake calls give 3 and one
        // signal.
        uint64_t count = 0;
        if (::read(m_fd, &count, sizeof count) == sizeof count)
            emit woken();
    });
}

ThreadWake::~ThreadWake()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ThreadWake::Wake()
{
    const uint64_t one = 1;
    if (m_fd >= 0 && ::write(m_fd, &one, sizeof one) != sizeof one) {
        // Full (never at 2^64 - 2) or closed: nothing to wake.
    }
}
