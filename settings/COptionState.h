#pragma once
// The option state of the main window. The UI thread changes it from the option
// panes at any moment; workers read it between their requests. A snapshot is a copy
// under a short lock, so a worker never sees a half-changed value.
#include "settings/OptionValues.h"

#include <QMutex>
#include <QMutexLocker>

class COptionState {
public:
    Options Snapshot() const
    {
        QMutexLocker lock(&m_mutex);
        return m_options;
    }
    // One value, for who reads it per request or per row: a short hold of the lock.
    template <class T> T Get(T Options::* member) const
    {
        QMutexLocker lock(&m_mutex);
        return m_options.*member;
    }
    void Set(const Options& options)
    {
        QMutexLocker lock(&m_mutex);
        m_options = options;
    }
    // Changes the state under the lock: state.Update([](Options& o) { o.m_packets = 3; });
    template <class Change> void Update(Change&& change)
    {
        QMutexLocker lock(&m_mutex);
        change(m_options);
    }

private:
    mutable QMutex m_mutex;
    Options m_options;
};
