/*
 * Presents Linux sockets as a Winsock-style layer that is started, queried and shut down.
 * Startup() checks the requested version, tries to open a socket, fills the start-up data and
 * makes the lookup service usable; Cleanup() shuts that service down again. m_running decides
 * whether Cleanup() has work to do, while results and error codes stay in members for later
 * queries.
 */
#include "probes/CWinsock.h"

#include "platform/WinsockCodes.h"

#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

constexpr int kMaxDescription = 256;
constexpr int kMaxSystemStatus = 128;
// IPv4 datagram limit less the IP and UDP headers.
constexpr uint16_t kMaxUdpPayload = 65507;

uint16_t MaxSockets()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // The soft limit is clamped before it is narrowed: 1048576 gives 65535, where a bare cast
    // would give 0. A limit of 1024 passes unchanged.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 0xFFFF)
        return 0xFFFF;
    return static_cast<uint16_t>(limit.rlim_cur);
}

QString Description()
{
    QString text = QStringLiteral("Linux sockets");
    utsname names{};
    if (uname(&names) == 0)
        text += QLatin1Char(' ') + QString::fromLocal8Bit(names.release);
    return text.left(kMaxDescription);
}

} // namespace

CWinsock::CWinsock(uint16_t requestedVersion)
    : m_requestedVersion(requestedVersion), m_lookups(std::make_unique<AsyncHostLookup>())
{
    m_lookups->shutdown(0); // refuses until the layer starts
}

int CWinsock::Startup()
{
    m_data = WinsockData();
    // The major version is the low byte: 0x0002 asks for 2.0 and 0x0201 for 1.2.
    const int requestedMajor = m_requestedVersion & 0xFF;
    const int requestedMinor = m_requestedVersion >> 8;
    if (requestedMajor == 0) {
        // Nothing below 1.0 exists.
        m_startupResult = WSAVERNOTSUPPORTED;
        m_lastError = WSAVERNOTSUPPORTED;
    } else {
        // The layer is usable when an IPv4 socket can be opened.
        const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0) {
            m_lastError = WinsockCodeFromErrno(errno);
            m_startupResult = WSASYSNOTREADY;
        } else {
            close(probe);
            m_startupResult = 0;
        }
    }

    // A failed restart of a running layer leaves m_running and the lookups alone, but the start-up
    // data has already been reset.
    if (m_startupResult != 0) {
        m_state = kStateFailed;
        if (!m_running)
            m_lookups->shutdown(0);
        return m_startupResult;
    }

    // A request for 2.0 or 1.2 is granted 1.1, while 1.0 is granted as asked.
    const bool above = requestedMajor > 1 || (requestedMajor == 1 && requestedMinor >= 1);
    m_data.version = above ? kHighestVersion : m_requestedVersion;
    m_data.highVersion = kHighestVersion;
    m_data.description = Description();
    m_data.systemStatus = QStringLiteral("Running").left(kMaxSystemStatus);
    m_data.maxSockets = MaxSockets();
    m_data.maxUdpDatagram = kMaxUdpPayload;
    m_state = kStateRunning;
    // A shut-down service is replaced, not reopened, so a reference from Lookups() must not be
    // kept across this point.
    if (m_lookups->isShutDown())
        m_lookups = std::make_unique<AsyncHostLookup>();
    m_running = true;
    return 0;
}

int CWinsock::Cleanup(int waitMs)
{
    if (!m_running) {
        m_lastError = WSANOTINITIALISED;
        m_state = kStateFailed;
        return WSANOTINITIALISED;
    }
    m_running = false;
    m_state = kStateRunning;
    m_lookups->shutdown(waitMs);
    return 0;
}

bool CWinsock::LocalHostName(QString* name)
{
    // Linux host names have at most HOST_NAME_MAX bytes.
    char buffer[HOST_NAME_MAX + 1] = {};
    // On failure the caller's string is left untouched.
    if (gethostname(buffer, sizeof buffer) != 0) {
        m_lastError = WinsockCodeFromErrno(errno);
        return false;
    }
    *name = QString::fromLocal8Bit(buffer);
    return true;
}
