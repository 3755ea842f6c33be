/*
 * Runs a ping one request at a time: Next gives out a number, a send fills a PingAnswer, and
 * Answered turns that into rows, a record, a sample and perhaps an end line. BlockingPingAnswer
 * and PingAnswerOf bring both send paths to the same buffer layout, so Answered needn't know which
 * was used. ReportAnswer passes the outcome on to the reporter. Next and Answered must alternate,
 * since the state moves from Ready to InFlight and back until Done.
 */
#include "probes/PingCourse.h"

#include "output/RecordMakers.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/RunState.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

void BlockingPingAnswer(EchoHandle handle, uint32_t destination, const uint8_t* data, const PingRequest& request,
                        const Options& options, PingAnswer& answer)
{
    // The answer may be reused, and with zero replies the status is still read from this buffer,
    // so nothing of the previous reply may remain.
    std::memset(answer.buffer, 0, sizeof answer.buffer);
    answer.rttUs = 0;
    answer.replies = SendPingRequest(handle, destination, data, request, options, answer.buffer, &answer.rttUs);
}

std::optional<PingAnswer> PingAnswerOf(const EchoResult& result)
{
    if (result.outcome == EchoOutcome::Late)
        return std::nullopt;
    PingAnswer answer;
    EchoReply& reply = answer.reply();
    reply.dataOffset = sizeof(EchoReply);
    // Set for failures too: a result without a reply keeps replies at 0, and its status row reads
    // this field.
    reply.status = result.status;
    if (result.outcome == EchoOutcome::Reply || result.outcome == EchoOutcome::Error) {
        answer.replies = 1;
        answer.rttUs = result.rttUs;
        // A sender that is not IPv4 becomes 0, which Answered then compares with the destination
        // like any other address.
        reply.address = result.from.IsV4() ? result.from.V4Network() : 0;
        // Whole milliseconds, rounded down: 1999 us gives 1, while rttUs keeps the full value.
        reply.roundTripTime = result.rttUs / 1000;
        reply.options.ttl = result.replyTtl;
        if (result.outcome == EchoOutcome::Reply) {
            const size_t room = sizeof answer.buffer - sizeof(EchoReply);
            // Data longer than the space behind the reply header is cut, and dataSize tells the
            // copied length.
            const size_t size = std::min<size_t>(size_t(result.data.size()), room);
            std::memcpy(answer.buffer + sizeof(EchoReply), result.data.constData(), size);
            reply.dataSize = uint16_t(size);
        }
    }
    return answer;
}

PingCourse::PingCourse(Kind kind, RunTarget target, RunStamp records, PingTotals& totals)
    : m_kind(kind), m_target(std::move(target)), m_records(records), m_totals(totals)
{
}

std::optional<uint32_t> PingCourse::Next(int64_t packets)
{
    // Any state but Ready ends the course, so calling this before the last answer was handed in
    // also stops it.
    if (m_state != State::Ready || int64_t(m_requests) >= packets) {
        m_state = State::Done;
        return std::nullopt;
    }
    ++m_requests;
    ++m_totals.sent;
    // With 10 requests sent in earlier cycles, a new cycle's first request is number 11, but a
    // plain ping starts at 1.
    m_number = m_kind == Kind::Ping ? m_requests : m_totals.sent;
    m_state = State::InFlight;
    return m_number;
}

PingCourse::Outcome PingCourse::Answered(const PingAnswer& answer, const Options& options, bool canceled,
                                         bool closing, bool handleOpen, int64_t nowMs)
{
    Outcome out;
    if (m_state != State::InFlight)
        return out;
    const bool continuous = m_kind == Kind::ContinuousCycle;
    const bool stopping = canceled || closing;
    const EchoReply& reply = answer.reply();
    const uint32_t replies = answer.replies;
    const uint32_t destination = m_target.destination;
    const PingSample sample = PingSampleOf(replies, reply, answer.rttUs, destination, stopping);
    RunRecord record =
        PingRecord(m_records, m_number, destination, replies, reply, nowMs, replies > 0 ? answer.rttUs : kRecordNoRtt);
    // Only a reply from the destination itself counts in the totals.
    if (replies > 0 && reply.address == destination) {
        m_totals.CountReply(reply.roundTripTime);
        out.displayAddress = reply.address;
        out.rows.push_back(
            {options.m_verbose ? PingReplyEvent(m_number, reply) : RunEvent(), std::move(record), sample});
        // A continuous ping that stops leaves the returned data of its last reply out.
        if (options.m_retData && !(continuous && stopping))
            out.rows.push_back({ReturnedDataEvent(reply), {}, {}});
    } else if (replies > 0 && options.m_verbose) {
        out.displayAddress = reply.address;
        out.rows.push_back({RunEvents::WrongHost{reply.address, continuous}, std::move(record), sample});
    } else {
        if (replies == 0 && options.m_verbose && handleOpen && !(continuous && closing))
            out.rows.push_back(
                {RunEvents::EchoStatus{reply.status, m_number, RunEvents::EchoStatus::Table::Ping, {}}, {}, {}});
        // Silent loss, or a foreign reply without verbose: the row has no text but still carries
        // the record and sample.
        out.rows.push_back({RunEvent(), std::move(record), sample});
    }
    // Checked after the rows are built, so the last request is still written before the end line.
    if (stopping) {
        out.endLine = RunEvents::EndLine{RunEvents::EndLine::Kind::PingCanceled};
        m_state = State::Done;
    } else {
        m_state = State::Ready;
    }
    return out;
}

bool ReportAnswer(IRunReporter& reporter, PingCourse& course, const PingAnswer& answer, const Options& options)
{
    RunState& runs = reporter.Runs();
    // Read before Answered, which leaves out the status row once the handle is gone.
    const bool handleOpen = reporter.EchoHandleSlot().load() != kInvalidEchoHandle;
    PingCourse::Outcome out = course.Answered(answer, options, runs.CancelRequested(), runs.appClosing, handleOpen,
                                              QDateTime::currentMSecsSinceEpoch());
    if (out.displayAddress)
        runs.displayAddress = *out.displayAddress;
    for (RunOutput& row : out.rows)
        reporter.Queue(std::move(row));
    if (!out.endLine)
        return true;
    reporter.Send(std::move(*out.endLine));
    return false;
}
