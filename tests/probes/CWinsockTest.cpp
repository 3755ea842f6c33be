/*
 * Runs CWinsock through start-up, cleanup and host lookups, and checks what it reports against
 * uname and getrlimit on the same machine. Lookup results reach a Receiver as Qt events, so a test
 * that expects one serves the event loop through SpinUntil until the count is right. Lookups are
 * accepted only between a successful Startup and the next Cleanup; otherwise they return 0 and
 * leave WSANOTINITIALISED as the last error.
 */
#include "probes/CWinsock.h"

#include "platform/WinsockCodes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

class Receiver : public QObject {
public:
    int completions = 0;
    // Starts at -1 so that a later 0 can only have come from an event.
    int error = -1;

protected:
    void customEvent(QEvent* event) override
    {
        // The cast below is unchecked, so the type has to be compared first.
        if (event->type() == HostLookupDoneEvent::eventType()) {
            ++completions;
            error = static_cast<HostLookupDoneEvent*>(event)->error();
        }
    }
};

// Serves events until pred holds, and gives up with false after 5 seconds. Pred is tried first, so
// a condition that already holds returns without serving any event.
bool SpinUntil(const std::function<bool()>& pred)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace

TEST(CWinsock, StartupData)
{
    CWinsock winsock;
    EXPECT_EQ(winsock.RequestedVersion(), 0x0101);
    ASSERT_EQ(winsock.Startup(), 0);
    EXPECT_EQ(winsock.StartupResult(), 0);
    EXPECT_EQ(winsock.State(), CWinsock::kStateRunning);
    EXPECT_TRUE(winsock.IsRunning());
    EXPECT_TRUE(winsock.VersionMatches());

    const WinsockData& data = winsock.Data();
    EXPECT_EQ(data.version & 0xFF, 1);   // major
    EXPECT_EQ(data.version >> 8, 1);     // minor
    EXPECT_EQ(data.highVersion, 0x0101);
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(data.description, QStringLiteral("Linux sockets ") + QString::fromLocal8Bit(names.release));
    EXPECT_EQ(data.systemStatus, "Running");
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The limit is clipped to 16 bits: 1024 stays 1024, while 1048576 is reported as 65535.
    EXPECT_EQ(data.maxSockets, limit.rlim_cur > 0xFFFF ? 0xFFFF : limit.rlim_cur);
    // The largest IPv4 packet, 65535 bytes, less 20 for the IP header and 8 for the UDP header.
    EXPECT_EQ(data.maxUdpDatagram, 65507);
}

TEST(CWinsock, GrantedVersion)
{
    CWinsock newer(0x0202); // 2.2: we offer 1.1, which the caller must notice
    EXPECT_EQ(newer.Startup(), 0);
    EXPECT_EQ(newer.Data().version, 0x0101);
    EXPECT_FALSE(newer.VersionMatches());

    CWinsock older(0x0001); // 1.0 is granted as asked
    EXPECT_EQ(older.Startup(), 0);
    EXPECT_EQ(older.Data().version, 0x0001);
    EXPECT_TRUE(older.VersionMatches());

    // The low byte is the major number: 0x0100 is major 0, minor 1, while 0x0001 above is major 1,
    // minor 0.
    CWinsock none(0x0100); // 0.1 does not exist
    EXPECT_EQ(none.Startup(), WSAVERNOTSUPPORTED);
    EXPECT_EQ(none.StartupResult(), WSAVERNOTSUPPORTED);
    EXPECT_EQ(none.State(), CWinsock::kStateFailed);
    EXPECT_FALSE(none.IsRunning());
}

// With no descriptor to be had, the layer cannot open a socket and says why.
TEST(CWinsock, StartupFailsWithoutDescriptors)
{
    // open returns the lowest free descriptor number, and the limit is one above the highest
    // number allowed. If 5 is free, a limit of 5 leaves only 0 to 4, which are all taken.
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Only the soft limit is lowered; with the hard limit kept, the process may raise it again.
    rlimit tight = saved;
    tight.rlim_cur = lowestFree;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    CWinsock winsock;
    const int result = winsock.Startup();
    // Restored before the results are checked, so that a failed check cannot leave the rest of the
    // test program without descriptors.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(result, WSASYSNOTREADY);
    EXPECT_EQ(winsock.LastError(), WSAEMFILE);
    EXPECT_EQ(winsock.State(), CWinsock::kStateFailed);
    Receiver receiver;
    EXPECT_EQ(winsock.Lookups().lookupByName(&receiver, 0x401, QStringLiteral("localhost")), 0u);
    EXPECT_EQ(winsock.Lookups().lastError(), WSANOTINITIALISED);
}

TEST(CWinsock, CleanupOnlyWhileRunning)
{
    CWinsock winsock;
    EXPECT_EQ(winsock.Cleanup(), WSANOTINITIALISED);
    EXPECT_EQ(winsock.LastError(), WSANOTINITIALISED);
    EXPECT_EQ(winsock.State(), CWinsock::kStateFailed);

    // A failed state does not bar a later start-up.
    ASSERT_EQ(winsock.Startup(), 0);
    EXPECT_EQ(winsock.State(), CWinsock::kStateRunning);
    EXPECT_EQ(winsock.Cleanup(), 0);
    // State() still says running after a successful cleanup; IsRunning() is what tells that the
    // layer is down. Only the second, refused cleanup moves the state to failed.
    EXPECT_EQ(winsock.State(), CWinsock::kStateRunning);
    EXPECT_FALSE(winsock.IsRunning());
    EXPECT_EQ(winsock.Cleanup(), WSANOTINITIALISED);
    EXPECT_EQ(winsock.State(), CWinsock::kStateFailed);
}

TEST(CWinsock, LookupsOnlyWhileRunning)
{
    CWinsock winsock;
    Receiver receiver;
    EXPECT_EQ(winsock.Lookups().lookupByName(&receiver, 0x401, QStringLiteral("127.0.0.1")), 0u);
    EXPECT_EQ(winsock.Lookups().lastError(), WSANOTINITIALISED);

    ASSERT_EQ(winsock.Startup(), 0);
    ASSERT_NE(winsock.Lookups().lookupByName(&receiver, 0x401, QStringLiteral("127.0.0.1")), 0u);
    ASSERT_TRUE(SpinUntil([&] { return receiver.completions == 1; }));
    EXPECT_EQ(receiver.error, 0);

    // Cleanup withdraws what is still pending.
    ASSERT_NE(winsock.Lookups().lookupByName(&receiver, 0x401, QStringLiteral("127.0.0.2")), 0u);
    // No event has been served since the lookup was made, so its completion cannot have been
    // delivered yet.
    EXPECT_EQ(winsock.Cleanup(), 0);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A completion that had survived the cleanup would have made this 2.
    EXPECT_EQ(receiver.completions, 1);
    EXPECT_EQ(winsock.Lookups().lookupByName(&receiver, 0x401, QStringLiteral("127.0.0.1")), 0u);
    EXPECT_EQ(winsock.Lookups().lastError(), WSANOTINITIALISED);

    // A new start-up takes lookups again.
    ASSERT_EQ(winsock.Startup(), 0);
    EXPECT_NE(winsock.Lookups().lookupByName(&receiver, 0x401, QStringLiteral("127.0.0.1")), 0u);
    ASSERT_TRUE(SpinUntil([&] { return receiver.completions == 2; }));
}

TEST(CWinsock, LocalHostName)
{
    CWinsock winsock;
    QString name;
    // Asked without a Startup: the host name does not depend on the layer running.
    ASSERT_TRUE(winsock.LocalHostName(&name));
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(name, QString::fromLocal8Bit(names.nodename));
}
