#pragma once
// The course of a ping run, or of one cycle of a continuous ping, with one request
// in flight: which request goes next, and what its answer writes (rows, record,
// latency sample, and the canceled line when the run stops after it). Pure logic on
// the answers it is given, whoever sends the requests: the blocking echo handle
// today (BlockingPingAnswer), the echo transport's results through PingAnswerOf.
// The request in flight always completes, also on a cancel, and its row is written.
#include "platform/EchoService.h"
#include "probes/IEchoTransport.h"
#include "probes/IRunReporter.h"
#include "probes/PingRequest.h"
#include "probes/PingStatistics.h"

#include <optional>
#include <vector>

// One request's answer as the rows read it: the reply record with its data behind it.
struct PingAnswer {
    uint32_t replies = 0;
    uint32_t rttUs = 0;
    alignas(8) uint8_t buffer[kPingBufferSize] = {};

    const EchoReply& reply() const { return *reinterpret_cast<const EchoReply*>(buffer); }
    EchoReply& reply() { return *reinterpret_cast<EchoReply*>(buffer); }
};

// A request through the blocking echo handle (width 1, the thread waits).
void BlockingPingAnswer(EchoHandle handle, uint32_t destination, const uint8_t* data, const PingRequest& request,
                        const Options& options, PingAnswer& answer);
// A final result of the echo transport as the same answer. A late answer is none:
// its request has already timed out.
std::optional<PingAnswer> PingAnswerOf(const EchoResult& result);

class PingCourse;
// Hands the answer's outcome to the UI thread in order (rows queued, the canceled
// line sent) and takes the shown address; false when the run stops after it.
bool ReportAnswer(IRunReporter& reporter, PingCourse& course, const PingAnswer& answer, const Options& options);

class PingCourse {
public:
    enum class Kind { Ping, ContinuousCycle };
    enum class State { Ready, InFlight, Done };

    // What the worker does with an answer.
    struct Outcome {
        std::vector<RunOutput> rows;              // queued in this order
        std::optional<uint32_t> displayAddress;   // the address to show from now on
        std::optional<RunEvent> endLine;          // sent, and the course is Done
    };

    // A continuous ping's cycles share its totals: its requests count on across them.
    PingCourse(Kind kind, RunTarget target, RunStamp records, PingTotals& totals);

    State state() const { return m_state; }
    // The number of the next request, or none when `packets` have gone (the option
    // is read at every request). The course is then Done.
    std::optional<uint32_t> Next(int64_t packets);
    // The answer to the request in flight. `stopping`: a cancel or closing came;
    // `closing` alone: the window goes. `handleOpen`: the blocking path's handle is
    // still there (a status row needs it). `nowMs`: the record's time.
    Outcome Answered(const PingAnswer& answer, const Options& options, bool canceled, bool closing, bool handleOpen,
                     int64_t nowMs);

private:
    const Kind m_kind;
    const RunTarget m_target;
    const RunStamp m_records;
    PingTotals& m_totals;
    State m_state = State::Ready;
    uint32_t m_requests = 0;   // of this course
    uint32_t m_number = 0;     // of the request in flight, as its row shows it
};
