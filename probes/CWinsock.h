#pragma once
#include "platform/AsyncHostLookup.h"

#include <QString>
#include <cstdint>
#include <memory>

// What the socket layer reports about itself when it starts.
struct WinsockData {
    uint16_t version = 0;        // granted: low byte major, high byte minor
    uint16_t highVersion = 0;    // the highest version the layer offers
    QString description;         // at most 256 characters
    QString systemStatus;        // at most 128 characters
    uint16_t maxSockets = 0;     // sockets a process may hold
    uint16_t maxUdpDatagram = 0; // largest UDP payload in bytes
};

// The program's socket layer: its start-up data and state, the local host name,
// and the service that runs the asynchronous lookups of the UI thread. Lives on
// the UI thread from the main window's creation until it closes.
class CWinsock {
public:
    static constexpr uint16_t kRequestedVersion = 0x0101; // 1.1
    static constexpr uint16_t kHighestVersion = 0x0101;
    static constexpr int kStateRunning = 0;
    static constexpr int kStateFailed = 2;
    // How long Cleanup waits for resolver calls that cannot be interrupted.
    static constexpr int kCleanupWaitMs = 2000;

    explicit CWinsock(uint16_t requestedVersion = kRequestedVersion);

    // Starts the layer: fills the start-up data and returns the start-up result
    // (0, or a socket-layer error code; LastError() then holds the cause). A
    // failed start-up sets the failed state. Asynchronous lookups are taken only
    // while the layer runs.
    int Startup();
    // Shuts the layer down: withdraws pending lookups, waits up to waitMs for
    // running resolver calls, and returns 0; a layer that is not running gives
    // WSANOTINITIALISED and the failed state.
    int Cleanup(int waitMs = kCleanupWaitMs);

    uint16_t RequestedVersion() const { return m_requestedVersion; }
    // True when the granted version equals the requested one in both bytes.
    bool VersionMatches() const { return m_data.version == m_requestedVersion; }
    const WinsockData& Data() const { return m_data; }
    int StartupResult() const { return m_startupResult; }
    int State() const { return m_state; }
    bool IsRunning() const { return m_running; }
    int LastError() const { return m_lastError; }

    // The local host's name; on failure returns false and sets LastError().
    bool LocalHostName(QString* name);

    // The lookup service of the running layer; a new one after each start-up.
    AsyncHostLookup& Lookups() { return *m_lookups; }

private:
    uint16_t m_requestedVersion;
    WinsockData m_data;
    int m_startupResult = 0;
    int m_state = kStateRunning;
    int m_lastError = 0;
    bool m_running = false;
    std::unique_ptr<AsyncHostLookup> m_lookups;
};
