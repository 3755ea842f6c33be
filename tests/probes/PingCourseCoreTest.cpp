// The ping's course fed by echo transport results: the rows, records and totals the
// blocking path gives, from scripted answers and from real loopback answers.
#include "output/RunReport.h"
#include "platform/EchoSocket.h"
#include "probes/EchoEngine.h"
#include "probes/PingCourse.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedEchoTransport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

const IpAddress kTarget = IpAddress::FromV4(0x7f000001);   // 127.0.0.1
const IpAddress kRouter = IpAddress::FromV4(0x7f000002);

// The engine delivers from a thread of its own, hence the lock and the condition. The scripted
// transport delivers inside RunUntilIdle on the test's thread, so those tests read results without
// locking.
struct Collect : IEchoSink {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<EchoResult> results;
    void EchoResults(std::span<const EchoResult> batch) override
    {
        std::lock_guard lock(mutex);
        results.insert(results.end(), batch.begin(), batch.end());
        arrived.notify_all();
    }
};

// A row as Results shows it: its fragments' texts and arguments. `masked`: without
// the round trip, the one field that differs between two real answers.
QString RowText(const RunOutput& row, bool masked = false)
{
    // Works on a copy, so masking the round trip leaves the caller's row as it was and both texts
    // can be made from one row.
    RunEvent event = row.event;
    if (auto* reply = std::get_if<RunEvents::PingReply>(&event); reply && masked)
        reply->roundTripMs = 0;
    QString text;
    for (const ReportFragment& f : ReportFragments(event))
        text += f.text + QLatin1Char('|') + f.argument;
    return text;
}

// rows and maskedRows run in parallel. A row that holds a record is counted in records even if it
// has no event and so no text.
struct CourseRun {
    Options options;
    PingTotals totals;
    QStringList rows;
    QStringList maskedRows;
    int records = 0;
    bool canceledLine = false;
};

// A run of the course, one request in flight: each request submitted, the final
// result it gets fed back. `answer` waits for that result; `cancelAt` is the request
// during which the user cancels.
template <class Answer>
CourseRun RunCourse(IEchoClient& client, Answer&& answer, int packets, int cancelAt = 0, Options options = {})
{
    CourseRun run;
    run.options = options;
    run.options.m_packets = packets;
    // Zeroed and aligned, and filled once: the requests of a run all carry the same data.
    alignas(8) uint8_t data[kPingBufferSize] = {};
    const PingRequest request = PreparePingRequest(run.options.m_pingString, data);
    const RunTarget target{QStringLiteral("127.0.0.1"), kTarget.V4Network(), false};
    // The course counts straight into run.totals, so the caller gets the final figures with the
    // returned run.
    PingCourse course(PingCourse::Kind::Ping, target, RunStamp{}, run.totals);
    while (const std::optional<uint32_t> number = course.Next(run.options.m_packets)) {
        EchoRequest echo;
        echo.destination = kTarget;
        echo.data = QByteArray(reinterpret_cast<const char*>(data), request.requestSize);
        echo.ttl = 200;
        echo.timeout = std::chrono::seconds(run.options.m_timeout);
        // The packet's number doubles as the tag, which lets a test check that a result belongs to
        // the request just sent.
        echo.tag = *number;
        client.Submit(echo);
        const EchoResult result = answer(*number);
        const std::optional<PingAnswer> got = PingAnswerOf(result);
        if (!got)
            ADD_FAILURE() << "a final result is an answer";
        // Packets are numbered from 1, so the default cancelAt of 0 cancels nothing.
        const bool canceled = int(*number) == cancelAt;
        PingCourse::Outcome out = course.Answered(*got, run.options, canceled, false, true, 0);
        for (const RunOutput& row : out.rows) {
            if (!std::holds_alternative<std::monostate>(row.event)) {
                run.rows << RowText(row);
                run.maskedRows << RowText(row, true);
            }
            run.records += row.record ? 1 : 0;
        }
        // Leaves before Next is asked again, so no request follows the canceled line.
        if (out.endLine) {
            run.canceledLine = true;
            break;
        }
    }
    return run;
}

TEST(PingCourseCore, ScriptedAnswersGiveTheRowsOfEachOutcome)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    transport.Script(kTarget, {ScriptedAnswer::Reply(3ms, 61),
                               ScriptedAnswer::Error(kRouter, 3, 1, 2ms),
                               ScriptedAnswer::Silent(),
                               ScriptedAnswer::Local(ENETUNREACH),
                               ScriptedAnswer::Reply(1500us)});
    Collect sink;
    const std::unique_ptr<IEchoClient> client = transport.OpenClient(sink);
    const auto answer = [&](uint32_t tag) {
        // Moves the fake clock until nothing is outstanding, so the result is there when the call
        // returns.
        transport.RunUntilIdle();
        EXPECT_EQ(sink.results.size(), 1u);
        EchoResult result = sink.results.back();
        // Emptied after each request; the check for exactly one result would fail on the second
        // otherwise.
        sink.results.clear();
        EXPECT_EQ(result.tag, tag);
        return result;
    };
    const CourseRun run = RunCourse(*client, answer, 5);

    const auto rowOf = [](RunEvent event) { return RowText(RunOutput{std::move(event), {}, {}}); };
    const uint32_t bytes = uint32_t(DefaultPingString.size());
    // One row per answer, in order. An error from a router becomes a wrong-host row without a
    // packet number, silence a timeout, and the local errno its echo status. The last reply took
    // 1500 µs and shows as 1 ms: round trips are truncated.
    QStringList expected{
        rowOf(RunEvents::PingReply{1, kTarget.V4Network(), 3, 61, bytes}),
        rowOf(RunEvents::WrongHost{kRouter.V4Network(), false}),
        rowOf(RunEvents::EchoStatus{kIpRequestTimedOut, 3, RunEvents::EchoStatus::Table::Ping, {}}),
        rowOf(RunEvents::EchoStatus{EchoStatusForErrno(ENETUNREACH), 4, RunEvents::EchoStatus::Table::Ping, {}}),
        rowOf(RunEvents::PingReply{5, kTarget.V4Network(), 1, 64, bytes}),
    };
    EXPECT_EQ(run.rows, expected);
    EXPECT_EQ(run.records, 5);
    EXPECT_FALSE(run.canceledLine);
    // The course counts the local failure as sent although the transport saw four requests leave.
    // Received covers the two replies, not the router's error.
    EXPECT_EQ(run.totals.sent, 5u);
    EXPECT_EQ(run.totals.received, 2u);
    EXPECT_EQ(run.totals.minimum, 1u);
    EXPECT_EQ(run.totals.maximum, 3u);
    EXPECT_EQ(transport.Sent().size(), 4u) << "the local failure never left";
}

// A cancel while a request is in flight: that request completes and its row is
// written, then the canceled line; no further request leaves.
TEST(PingCourseCore, TheRequestInFlightCompletesOnCancel)
{
    FakeClock clock;
    ScriptedEchoTransport transport(clock);
    // The single entry answers both requests, as a script's last answer repeats.
    transport.Script(kTarget, {ScriptedAnswer::Reply(800ms)});
    Collect sink;
    const std::unique_ptr<IEchoClient> client = transport.OpenClient(sink);
    const auto answer = [&](uint32_t) {
        transport.RunUntilIdle();
        EchoResult result = sink.results.back();
        sink.results.clear();
        return result;
    };
    Options options;
    // Returned data adds a second row to each reply, so two requests give the four rows expected
    // below.
    options.m_retData = true;
    // Canceled during request 2 of 5: its reply is still written, and requests 3 to 5 must not
    // leave.
    const CourseRun run = RunCourse(*client, answer, 5, 2, options);
    ASSERT_EQ(run.rows.size(), 4) << run.rows.join('\n').toStdString();
    EXPECT_TRUE(run.rows[2].contains("2")) << run.rows[2].toStdString();
    EXPECT_EQ(run.rows[3], run.rows[1]) << "a single ping shows the returned data of its last reply too";
    EXPECT_TRUE(run.canceledLine);
    EXPECT_EQ(run.records, 2);
    EXPECT_EQ(transport.Sent().size(), 2u);
}

// Real answers from loopback, through the engine and through the blocking handle:
// the same rows but for the round trip.
TEST(PingCourseCore, EngineAndBlockingHandleGiveTheSameRows)
{
    EchoEngine engine;
    if (const EchoFamilyStatus status = engine.OpenFamily(IpAddress::Family::V4); !status.open)
        GTEST_SKIP() << "no ICMP socket opens here (errno " << status.error << ")";
    Options options;
    options.m_retData = true;
    // Shorter than the five seconds the lambda waits, so even a lost packet gives a final result,
    // a timeout, before the wait gives up.
    options.m_timeout = 2;

    Collect sink;
    const std::unique_ptr<IEchoClient> client = engine.OpenClient(sink);
    const auto answer = [&](uint32_t) {
        std::unique_lock lock(sink.mutex);
        EXPECT_TRUE(sink.arrived.wait_for(lock, 5s, [&] { return !sink.results.empty(); }));
        // After a failed wait an empty result stands in, as back() on an empty vector is
        // undefined.
        EchoResult result = sink.results.empty() ? EchoResult{} : sink.results.back();
        sink.results.clear();
        return result;
    };
    const CourseRun viaEngine = RunCourse(*client, answer, 3, 0, options);

    const EchoHandle handle = IcmpCreateFile();
    ASSERT_NE(handle, kInvalidEchoHandle);
    CourseRun viaHandle;
    viaHandle.options = options;
    {
        alignas(8) uint8_t data[kPingBufferSize] = {};
        const PingRequest request = PreparePingRequest(options.m_pingString, data);
        PingCourse course(PingCourse::Kind::Ping, RunTarget{"127.0.0.1", kTarget.V4Network(), false}, RunStamp{},
                          viaHandle.totals);
        PingAnswer got;
        // The same three packets and options as the engine's run, so the two lists of rows can be
        // compared one to one.
        while (course.Next(3)) {
            // Fills got in place; the answer is used up by the course before the next call
            // overwrites it.
            BlockingPingAnswer(handle, kTarget.V4Network(), data, request, options, got);
            for (const RunOutput& row : course.Answered(got, options, false, false, true, 0).rows)
                if (!std::holds_alternative<std::monostate>(row.event))
                    viaHandle.maskedRows << RowText(row, true);
        }
    }
    IcmpCloseHandle(handle);

    // Three replies with two rows each, the reply and its returned data. Checking the number first
    // keeps two equally short lists from passing as equal.
    ASSERT_EQ(viaEngine.maskedRows.size(), 6);
    EXPECT_EQ(viaEngine.totals.received, 3u);
    EXPECT_EQ(viaHandle.totals.received, 3u);
    EXPECT_EQ(viaEngine.maskedRows, viaHandle.maskedRows);
}

} // namespace
