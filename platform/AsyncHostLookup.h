#pragma once
#include "platform/HostLookup.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>

// Handle of an asynchronous lookup; 0 means none.
using HostLookupTask = uint64_t;

// The one completion of an asynchronous lookup, sent to its receiver on the
// receiver's thread. error() is 0 on success, else a socket-layer error code.
class HostLookupDoneEvent : public QEvent {
public:
    static QEvent::Type eventType();

    HostLookupDoneEvent(HostLookupTask task, int message, int error, HostEntry entry);

    HostLookupTask task() const { return m_task; }
    int message() const { return m_message; } // the caller's tag, as given at the start
    int error() const { return m_error; }
    const HostEntry& entry() const { return m_entry; }

private:
    HostLookupTask m_task;
    int m_message;
    int m_error;
    HostEntry m_entry;
};

// Name and address lookups that do not block the thread that starts them.
// The service and the receivers of its completions live in one thread (the UI
// thread); every other call is made from that thread too. Each lookup runs the
// blocking resolver on a thread of its own. Its completion travels back as one
// queued event and is handed to the receiver only if the lookup has not been
// cancelled by then and the receiver still exists.
class AsyncHostLookup : public QObject {
    Q_OBJECT
public:
    // Resolver calls that may run at once, cancelled ones included; more are refused.
    static constexpr int kMaxRunning = 16;
    // How long destruction waits for resolver calls still running.
    static constexpr int kDefaultShutdownWaitMs = 2000;

    // What one lookup asks: a name, or an address in network byte order.
    struct Request {
        bool byName = true;
        QString name;
        uint32_t address = 0;
    };
    // Runs one blocking lookup on a lookup thread; returns 0 or an error code.
    using Resolver = std::function<int(const Request&, HostEntry*)>;

    // The resolver is LookupHostByName/LookupHostByAddr unless one is given
    // (tests give one that blocks, which no real name server does on demand).
    explicit AsyncHostLookup(QObject* parent = nullptr);
    explicit AsyncHostLookup(Resolver resolver, QObject* parent = nullptr);
    ~AsyncHostLookup() override;

    // Start a lookup whose completion goes to receiver as a HostLookupDoneEvent
    // carrying message. Returns its handle, or 0 when it cannot start; then
    // lastError() tells why: WSAEINVAL (no receiver, or one of another thread),
    // WSAEWOULDBLOCK (too many lookups running, or no thread to be had),
    // WSANOTINITIALISED (after shutdown).
    HostLookupTask lookupByName(QObject* receiver, int message, const QString& name);
    HostLookupTask lookupByAddr(QObject* receiver, int message, uint32_t networkOrder);

    // Withdraws a lookup that has not yet been delivered: nothing will be
    // delivered for it. False with lastError() WSAEINVAL for a lookup that has
    // already been delivered or cancelled, or that never existed.
    bool cancel(HostLookupTask task);

    int lastError() const { return m_lastError; }

    // Lookups started and neither delivered nor cancelled.
    int pendingCount() const { return static_cast<int>(m_pending.size()); }
    // Resolver calls still running, cancelled ones included.
    int runningCount() const;

    // Refuses new lookups, withdraws every pending one and waits up to waitMs
    // for the running resolver calls. A resolver call cannot be interrupted: one
    // that outlasts the wait is left to end on its own; it touches nothing of
    // this object or of any receiver. Returns true when no call is left running.
    bool shutdown(int waitMs);
    bool isShutDown() const { return m_shutDown; }

protected:
    void customEvent(QEvent* event) override;

private:
    struct Shared;
    struct Pending {
        QPointer<QObject> receiver;
        int message;
    };

    HostLookupTask start(QObject* receiver, int message, Request request);
    void reapFinished();
    void takeResults();

    Resolver m_resolver;
    std::shared_ptr<Shared> m_shared;
    std::unordered_map<HostLookupTask, Pending> m_pending;
    std::unordered_map<HostLookupTask, std::thread> m_threads;
    HostLookupTask m_nextTask = 1;
    int m_lastError = 0;
    bool m_shutDown = false;
};
