// The echo service against loopback. Each socket kind is tried on its own: a
// datagram socket needs the group in net.ipv4.ping_group_range, a raw one root or
// cap_net_raw; a kind the process may not open is skipped with the reason.
#include "platform/EchoService.h"
#include "platform/EchoSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Readable parameter names in test listings.
inline void PrintTo(EchoSocketPreference kind, std::ostream* os)
{
    *os << (kind == EchoSocketPreference::Datagram ? "Datagram" : kind == EchoSocketPreference::Raw ? "Raw" : "Auto");
}

namespace {

const uint32_t kLoopback = inet_addr("127.0.0.1");

// The TTL a loopback reply should carry, as no router lowers it on the way. 64 stands if the file
// cannot be opened.
int defaultTtl()
{
    std::ifstream in("/proc/sys/net/ipv4/ip_default_ttl");
    int ttl = 64;
    in >> ttl;
    return ttl;
}

// Counts "." and ".." and the descriptor opendir itself holds as well, so the result is good for
// comparing two counts, not as an absolute number.
int openDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(i * 7 + 3);
    return data;
}

struct Exchange {
    uint32_t replies;
    std::vector<uint8_t> buffer;
    const EchoReply& reply() const { return *reinterpret_cast<const EchoReply*>(buffer.data()); }
};

Exchange sendEcho(EchoHandle handle, const std::vector<uint8_t>& data, uint32_t replySize,
                  const EchoRequestOptions* options = nullptr, uint32_t destination = kLoopback)
{
    Exchange x;
    // The buffer may be larger than the replySize the service is told: with a replySize below the
    // record's size, reply() must still have a whole record to read.
    x.buffer.assign(std::max<size_t>(replySize, sizeof(EchoReply)), 0);
    x.replies = IcmpSendEcho(handle, destination, data.empty() ? nullptr : data.data(),
                             uint16_t(data.size()), options, x.buffer.data(), replySize, 1000);
    return x;
}

const char* kindName(EchoSocketPreference kind)
{
    return kind == EchoSocketPreference::Datagram ? "Datagram" : "Raw";
}

// Opens a handle of the parameter's kind for each test. When the system refuses it, SetUp skips:
// the body does not run, TearDown still does, and the invalid m_handle keeps it from closing
// anything.
class EchoLoopback : public ::testing::TestWithParam<EchoSocketPreference> {
protected:
    void SetUp() override
    {
        m_handle = IcmpCreateFileOfKind(GetParam());
        if (m_handle == kInvalidEchoHandle)
            GTEST_SKIP() << kindName(GetParam()) << " ICMP socket not allowed here: "
                         << EchoHandleFailureHint().toStdString();
    }
    void TearDown() override
    {
        if (m_handle != kInvalidEchoHandle) {
            EXPECT_TRUE(IcmpCloseHandle(m_handle));
        }
    }
    EchoHandle m_handle = kInvalidEchoHandle;
};

} // namespace

TEST_P(EchoLoopback, HandleReportsItsKind)
{
    const auto kind = EchoHandleSocketKind(m_handle);
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(*kind, GetParam() == EchoSocketPreference::Datagram ? EchoSocketKind::Datagram
                                                                   : EchoSocketKind::Raw);
}

// The callers' request sizes: empty Ping String (2), trace's "Qor" (5), the
// largest Ping String (5002); 0 and a 1-byte request as the edges.
TEST_P(EchoLoopback, EchoesDataOfEverySize)
{
    for (size_t size : {0, 1, 2, 5, 5002}) {
        const std::vector<uint8_t> data = pattern(size);
        const auto before = std::chrono::steady_clock::now();
        const Exchange x = sendEcho(m_handle, data, uint32_t(size + 30));
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - before);
        ASSERT_EQ(x.replies, 1u) << "size " << size << " status " << x.reply().status;
        const EchoReply& r = x.reply();
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(r.address, kLoopback);
        EXPECT_EQ(r.dataSize, size);
        EXPECT_EQ(r.data(), x.buffer.data() + sizeof(EchoReply)) << "data follows the record";
        EXPECT_TRUE(std::equal(data.begin(), data.end(), r.data())) << "size " << size;
        EXPECT_EQ(r.options.ttl, defaultTtl());
        EXPECT_LE(r.roundTripTime, uint32_t(waited.count()));
    }
}

// The microseconds go beside the record, through the bound service as well; the
// record keeps whole milliseconds, the same time truncated.
TEST_P(EchoLoopback, RoundTripInMicrosecondsBesideTheReply)
{
    EchoService service;
    ASSERT_TRUE(service.BindEchoService());
    const std::vector<uint8_t> data = pattern(32);
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> buffer(data.size() + 30, 0);
        // A start value of more than an hour in microseconds: left unwritten, it would fail both
        // checks below.
        uint32_t micros = 0xdeadbeef;
        const auto before = std::chrono::steady_clock::now();
        // The handle came from the free function, yet the bound service has to accept it: both
        // work on the same set of handles.
        const uint32_t replies = service.sendEcho(m_handle, kLoopback, data.data(), uint16_t(data.size()),
                                                  nullptr, buffer.data(), uint32_t(buffer.size()), 1000, &micros);
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - before);
        ASSERT_EQ(replies, 1u);
        const EchoReply& r = *reinterpret_cast<const EchoReply*>(buffer.data());
        // Truncated, not rounded: 1999 microseconds are 1 millisecond and 999 are 0.
        EXPECT_EQ(r.roundTripTime, micros / 1000) << micros;
        EXPECT_LE(micros, uint32_t(waited.count()));
    }
    // No answer: no time.
    std::vector<uint8_t> small(sizeof(EchoReply), 0);
    uint32_t micros = 0xdeadbeef;
    // Room for the record but not for the 32 data bytes, so the request fails, and the time must
    // be set to 0 rather than left as it was.
    EXPECT_EQ(IcmpSendEchoTimed(m_handle, kLoopback, data.data(), uint16_t(data.size()), nullptr,
                                small.data(), uint32_t(small.size()), 1000, &micros), 0u);
    EXPECT_EQ(micros, 0u);
}

TEST_P(EchoLoopback, RepeatedRequestsEachGetTheirReply)
{
    EchoRequestOptions options;
    options.ttl = 200;
    for (int i = 0; i < 200; ++i) {
        // The first two bytes carry i, so the 200 payloads are all different and an answer that
        // slipped by one step fails the comparison.
        std::vector<uint8_t> data = {uint8_t(i), uint8_t(i >> 8), 'Q', 'o', 'r'};
        // Odd steps send TTL 200, even ones the defaults, so options are set and taken back on the
        // same handle again and again.
        const Exchange x = sendEcho(m_handle, data, 5 + 30, i % 2 ? &options : nullptr);
        ASSERT_EQ(x.replies, 1u) << i;
        ASSERT_TRUE(std::equal(data.begin(), data.end(), x.reply().data())) << i;
    }
}

TEST_P(EchoLoopback, DontFragmentWithinTheMtuStillEchoes)
{
    EchoRequestOptions options;
    options.ttl = 200;
    options.flags = kEchoFlagDontFragment;
    const Exchange x = sendEcho(m_handle, pattern(1000), 1030, &options);
    ASSERT_EQ(x.replies, 1u);
    EXPECT_EQ(x.reply().status, 0u);
    EXPECT_EQ(x.reply().dataSize, 1000);
}

TEST_P(EchoLoopback, ReplyBufferMinimumIsRecordPlusRequest)
{
    const std::vector<uint8_t> data = pattern(5);
    ASSERT_EQ(EchoReplyBufferMinimum(5), sizeof(EchoReply) + 5);

    const Exchange exact = sendEcho(m_handle, data, EchoReplyBufferMinimum(5));
    EXPECT_EQ(exact.replies, 1u);

    // One byte short still leaves room for the record, so the reason can be reported in its
    // status.
    const Exchange small = sendEcho(m_handle, data, EchoReplyBufferMinimum(5) - 1);
    EXPECT_EQ(small.replies, 0u);
    EXPECT_EQ(small.reply().status, uint32_t(kIpBufTooSmall));

    // No room even for the record: nothing is written.
    std::vector<uint8_t> tiny(sizeof(EchoReply), 0xAB);
    // The service is told 10 bytes while the vector holds a full record, so a write past the limit
    // would land in the 0xAB bytes and be seen, not run out of the buffer.
    EXPECT_EQ(IcmpSendEcho(m_handle, kLoopback, data.data(), 5, nullptr, tiny.data(), 10, 1000), 0u);
    EXPECT_EQ(tiny, std::vector<uint8_t>(sizeof(EchoReply), 0xAB));
}

TEST_P(EchoLoopback, InvalidRequestsAreRefused)
{
    // Each row breaks one rule: the first has TTL 0 and nothing else, the second a usable TTL of
    // 64 but a block of IP options, so the expected status has a single cause.
    const struct {
        const char* what;
        EchoRequestOptions options;
        uint32_t status;
    } cases[] = {
        {"TTL 0", {0, 0, 0, 0, nullptr}, kIpBadRequest},
        {"IP options", {64, 0, 0, 4, reinterpret_cast<const uint8_t*>("\x01\x01\x01\x00")}, kIpBadOption},
    };
    for (const auto& c : cases) {
        const Exchange x = sendEcho(m_handle, pattern(5), 35, &c.options);
        EXPECT_EQ(x.replies, 0u) << c.what;
        EXPECT_EQ(x.reply().status, c.status) << c.what;
    }
    std::vector<uint8_t> buffer(64);
    EXPECT_EQ(IcmpSendEcho(m_handle, kLoopback, nullptr, 5, nullptr, buffer.data(), 35, 1000), 0u);
    EXPECT_EQ(reinterpret_cast<EchoReply*>(buffer.data())->status, uint32_t(kIpBadRequest));
    // The handle still works afterwards, with default options again.
    const Exchange x = sendEcho(m_handle, pattern(5), 35);
    EXPECT_EQ(x.replies, 1u);
    EXPECT_EQ(x.reply().options.ttl, defaultTtl());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EchoLoopback,
                         ::testing::Values(EchoSocketPreference::Datagram, EchoSocketPreference::Raw),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST(EchoService, BadHandles)
{
    // A handle that was valid once. If none can be opened here, closed is kInvalidEchoHandle and
    // the loop tries that value twice.
    const EchoHandle closed = IcmpCreateFile();
    if (closed != kInvalidEchoHandle) {
        ASSERT_TRUE(IcmpCloseHandle(closed));
    }
    for (EchoHandle handle : {kInvalidEchoHandle, EchoHandle(0), EchoHandle(987654321), closed}) {
        std::vector<uint8_t> buffer(64, 0);
        EXPECT_EQ(IcmpSendEcho(handle, kLoopback, "Qor", 5, nullptr, buffer.data(), 35, 100), 0u) << handle;
        EXPECT_EQ(reinterpret_cast<EchoReply*>(buffer.data())->status, uint32_t(kIpGeneralFailure));
        EXPECT_FALSE(IcmpCloseHandle(handle)) << handle;
        EXPECT_FALSE(EchoHandleSocketKind(handle).has_value());
    }
}

TEST(EchoService, HandlesReleaseTheirDescriptors)
{
    // Also takes the first open out of the count: a descriptor the service might keep once for the
    // whole process would already be part of the baseline.
    const EchoHandle probe = IcmpCreateFile();
    if (probe == kInvalidEchoHandle)
        GTEST_SKIP() << "no ICMP socket allowed: " << EchoHandleFailureHint().toStdString();
    ASSERT_TRUE(IcmpCloseHandle(probe));

    const int before = openDescriptors();
    for (int i = 0; i < 200; ++i) {
        const EchoHandle h = IcmpCreateFile();
        ASSERT_NE(h, kInvalidEchoHandle);
        std::vector<uint8_t> buffer(64);
        IcmpSendEcho(h, kLoopback, "Qor", 5, nullptr, buffer.data(), 35, 100);
        ASSERT_TRUE(IcmpCloseHandle(h));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(EchoService, HandlesAreNeverReused)
{
    const EchoHandle a = IcmpCreateFile();
    if (a == kInvalidEchoHandle)
        GTEST_SKIP() << "no ICMP socket allowed: " << EchoHandleFailureHint().toStdString();
    ASSERT_TRUE(IcmpCloseHandle(a));
    // Opened right after the close, when reuse is most likely: the system gives a new socket the
    // lowest free descriptor number, often the one just released, so that number alone could not
    // serve as the handle.
    const EchoHandle b = IcmpCreateFile();
    EXPECT_NE(a, b);
    EXPECT_FALSE(IcmpCloseHandle(a));
    EXPECT_TRUE(IcmpCloseHandle(b));
}

TEST(EchoService, BindingGivesWorkingEntries)
{
    EchoService service;
    EXPECT_FALSE(service.isBound());
    // Without a binding the entries answer with their failure values: no handle and nothing closed
    // here, no reply after the release below.
    EXPECT_EQ(service.createFile(), kInvalidEchoHandle);
    EXPECT_FALSE(service.closeHandle(1));

    ASSERT_TRUE(service.BindEchoService());
    EXPECT_TRUE(service.isBound());
    const EchoHandle h = service.createFile();
    if (h != kInvalidEchoHandle) {
        std::vector<uint8_t> buffer(64);
        EXPECT_EQ(service.sendEcho(h, kLoopback, "Qor", 5, nullptr, buffer.data(), 35, 1000), 1u);
        EXPECT_TRUE(service.closeHandle(h));
    }
    service.release();
    EXPECT_FALSE(service.isBound());
    std::vector<uint8_t> buffer(64);
    EXPECT_EQ(service.sendEcho(1, kLoopback, "Qor", 5, nullptr, buffer.data(), 35, 1000), 0u);
}

TEST(EchoService, FailureTexts)
{
    EXPECT_EQ(EchoHandleFailureText(),
              "Ping - IcmpCreateFile() couldn't create handle m_hICMPHandle for IcmpSendEcho()");
}

// Without privileges and outside the ping group range neither socket opens; the
// hint must name both remedies. Needs root to drop to an unprivileged user.
TEST(EchoService, RefusedHandleExplainsTheFix)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as an unprivileged user";
    std::ifstream rangeFile("/proc/sys/net/ipv4/ping_group_range");
    // An empty range, kept if the file cannot be opened; the check below then finds nobody outside
    // it.
    long low = 1, high = 0;
    rangeFile >> low >> high;
    const long nobody = 65534;
    if (low <= nobody && nobody <= high)
        GTEST_SKIP() << "the ping group range already allows every group";

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // A child gives up root, because the test process could not get it back after setuid. Its hint
    // comes back through the pipe, and its exit code tells how far it came: 3 if dropping
    // privileges failed, 4 if a handle opened after all.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        // The order matters: changing groups needs root, so the user id goes last. Supplementary
        // groups are cleared because the ping range is checked against them too, and leaving uid 0
        // drops the capability a raw socket needs.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(3);
        if (IcmpCreateFile() != kInvalidEchoHandle)
            _exit(4);
        const std::string hint = EchoHandleFailureHint().toStdString();
        [[maybe_unused]] ssize_t n = write(pipeFds[1], hint.data(), hint.size());
        // _exit rather than exit: the child must not run the parent's exit handlers or flush its
        // copied output buffers a second time.
        _exit(0);
    }
    // read reports the end of the pipe only when no write end is open, the parent's own included;
    // with it open, the loop below would never finish.
    close(pipeFds[1]);
    std::string hint;
    char chunk[512];
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof(chunk))) > 0;)
        hint.append(chunk, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    // Waits after the pipe is drained, so a child still writing cannot be stuck on a full pipe
    // while the parent waits for it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // An empty range ("1 0") is replaced, a real one widened to take the group in.
    const std::string widened = low <= high ? std::to_string(std::min(low, nobody)) + " " + std::to_string(nobody)
                                            : "65534 65534";
    // A range of "0 1000" becomes "0 65534", and "1 0" becomes "65534 65534".
    EXPECT_NE(hint.find("net.ipv4.ping_group_range=\"" + widened + "\""), std::string::npos) << hint;
    EXPECT_NE(hint.find("setcap cap_net_raw+ep"), std::string::npos) << hint;
}

// Router answers the test network cannot produce on demand (admin prohibited,
// protocol and port unreachable, reassembly, parameter problem, source quench).
TEST(EchoService, IcmpAnswersMapToIpStatus)
{
    // The statuses are written as plain numbers, so a changed constant is caught too. Rows that
    // expect 0 are ICMP messages that report no delivery error: redirect, echo reply, echo request
    // and timestamp.
    const struct {
        uint8_t type, code;
        uint32_t status;
    } cases[] = {
        {3, 0, 11002}, {3, 6, 11002}, {3, 9, 11002}, {3, 11, 11002},
        {3, 1, 11003}, {3, 7, 11003}, {3, 10, 11003}, {3, 12, 11003}, {3, 13, 11003},
        {3, 2, 11004}, {3, 3, 11005}, {3, 4, 11009}, {3, 5, 11012},
        {11, 0, 11013}, {11, 1, 11014}, {12, 0, 11015}, {4, 0, 11016},
        {5, 1, 0}, {0, 0, 0}, {8, 0, 0}, {13, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EchoStatusForIcmp(c.type, c.code), c.status) << int(c.type) << "/" << int(c.code);

    // Errors from the local send map to the same numbers as a router's answer for the same cause:
    // ENETUNREACH gives 11002 like type 3 code 0, EMSGSIZE 11009 like type 3 code 4.
    EXPECT_EQ(EchoStatusForErrno(ENETUNREACH), 11002u);
    EXPECT_EQ(EchoStatusForErrno(EHOSTUNREACH), 11003u);
    EXPECT_EQ(EchoStatusForErrno(EMSGSIZE), 11009u);
    for (int other : {EACCES, EPERM, ENOBUFS, EINVAL})
        EXPECT_EQ(EchoStatusForErrno(other), 11050u) << other;
}
