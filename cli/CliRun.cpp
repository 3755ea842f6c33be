#include "cli/CliRun.h"

#include "cli/RecordText.h"
#include "platform/EchoService.h"
#include "probes/CWorkerChannel.h"
#include "probes/CommandIds.h"
#include "probes/RunController.h"
#include "probes/RunState.h"
#include "scans/CScanController.h"
#include "session/KorvexSession.h"
#include "settings/OptionTable.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

int g_signalFd = -1;

void PrintError(const QString& text)
{
    QTextStream(stderr) << "korvex-cli: " << text << (text.endsWith(u'\n') ? "" : "\n");
}

// The ping data of SIZE bytes: the program's ping string over and over.
QString PingStringOfSize(int size)
{
    const QString base = DefaultPingString.toString();
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += base.left(size - text.size());
    return text;
}

bool IsScan(CliCommand command)
{
    return command == CliCommand::ListScan || command == CliCommand::SeqScan;
}

} // namespace

int OpenSignalDescriptor()
{
    if (g_signalFd >= 0)
        return g_signalFd;
    // Blocked here, before the session starts a thread, so in every thread: the
    // signals stay pending for the descriptor instead of reaching a handler on
    // whichever thread the kernel picks (a worker about to end, say).
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    g_signalFd = signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
    if (g_signalFd >= 0)
        pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    return g_signalFd;
}

CliRun::CliRun(const CliOptions& options, QStringList hosts) : m_options(options), m_hosts(std::move(hosts))
{
    m_session = std::make_unique<KorvexSession>(*this, *this, *this);
    m_session->OptionState().Update([&o = m_options](Options& values) {
        // The program's defaults, not the window user's settings; no log file.
        values = Options();
        values.m_logCheck = false;
        // Rows come from the records here: the Results text's rows are not built at
        // all where the engine can leave them out (a scan's failures still are).
        values.m_verbose = false;
        values.m_statistics = false;
        values.m_listScanShowFail = values.m_seqScanShowFail = true;
        values.m_traceDns = values.m_listDns = values.m_seqDns = o.dns;
        values.m_fragment = o.dontFragment;
        if (o.size)
            values.m_pingString = PingStringOfSize(*o.size);
        if (o.hops)
            values.m_hops = *o.hops;
        if (o.packets) {
            values.m_packets = *o.packets;
            values.m_listScanPackets = values.m_seqScanPackets = *o.packets;
        }
        if (o.timeoutSeconds) {
            values.m_timeout = *o.timeoutSeconds;
            values.m_listScanTimeout = values.m_seqScanTimeout = *o.timeoutSeconds;
        }
        // With an interval, a ping is a continuous one of a packet a cycle, ended after
        // COUNT packets.
        if (o.command == CliCommand::Ping && o.intervalSeconds) {
            values.m_contPing = true;
            values.m_contPingInterval = *o.intervalSeconds;
            values.m_packets = 1;
        }
    });
    m_session->Records().setAppended([this](const RunRecord& record) { Take(record); });

    switch (m_options.command) {
    case CliCommand::Ping:
    case CliCommand::Trace:
    case CliCommand::Lookup:
    case CliCommand::Path:   // runs in CliPath, never here
        m_summary.targets = 1;
        break;
    case CliCommand::ListScan:
        m_summary.targets = int(m_hosts.size());
        break;
    case CliCommand::SeqScan:
        m_summary.targets = m_options.range ? int(m_options.range->size()) : 0;
        break;
    }

    // Short: a small run would otherwise wait longer for its start and end than it runs.
    m_poll.setInterval(2);
    connect(&m_poll, &QTimer::timeout, this, &CliRun::Poll);
    // Rows go out once the events of a turn are served, not one write each.
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &CliRun::Flush);
    m_progress.setInterval(250);
    connect(&m_progress, &QTimer::timeout, this, &CliRun::ShowProgress);
}

CliRun::~CliRun() = default;

int CliRun::ContPingIntervalBoxValue()
{
    return m_options.intervalSeconds.value_or(1);
}

void CliRun::ShowMessage(const QString& title, const QString& text, int)
{
    // The engine refused what it was given (a host too long, say).
    Fail(title.trimmed() + QStringLiteral(": ") + text, true);
}

void CliRun::AppMessage(const QString& text)
{
    Fail(text);
}

void CliRun::Fail(const QString& text, bool badCommandLine)
{
    PrintError(text);
    if (badCommandLine)
        m_badCommandLine = true;
    else
        m_summary.systemFailure = true;
}

SeqScanRange CliRun::SeqScanFields()
{
    return m_options.range ? SeqScanRangeOf(*m_options.range).value_or(SeqScanRange()) : SeqScanRange();
}

void CliRun::ShowSeqScanCheckFailure(const SeqScanCheckFailure& failure)
{
    Fail(failure.boxText, true);
}

int CliRun::Exec()
{
    if (m_options.command != CliCommand::Lookup) {
        const EchoHandle handle = IcmpCreateFile();
        if (handle == kInvalidEchoHandle) {
            PrintError(QStringLiteral("no ICMP echo socket opens for this user.\n") + EchoHandleFailureHint());
            return kCliSystemFailure;
        }
        IcmpCloseHandle(handle);
    }
    if (!m_out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        PrintError(QStringLiteral("cannot write to standard output: ") + m_out.errorString());
        return kCliSystemFailure;
    }
    if (m_options.format != CliFormat::Text)
        m_writer.emplace(m_out, m_options.format == CliFormat::Csv ? RecordFormat::Csv : RecordFormat::JsonLines);

    const int signalFd = OpenSignalDescriptor();
    if (signalFd >= 0) {
        m_signals = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
        connect(m_signals.get(), &QSocketNotifier::activated, this, &CliRun::OnSignal);
    }
    if (isatty(STDERR_FILENO))
        m_progress.start();

    m_session->StartWinsock(KorvexSession::LocalHostLookup::None);
    if (!m_session->BindEchoService()) {
        PrintError(QStringLiteral("the echo service could not start."));
        return kCliSystemFailure;
    }
    QEventLoop loop;
    m_poll.start();
    Poll();
    while (m_exit < 0)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return m_exit;
}

void CliRun::Poll()
{
    RunState& runs = m_session->Runs();
    if (!m_started) {
        // The session starts without the window's local host lookup: nothing to wait for.
        if (m_interrupted)
            Finish();
        else
            Start();
        return;
    }
    const bool done = !runs.AnyForegroundActive() && !runs.Busy() && runs.lookupTask == 0 &&
                      m_session->Workers().LiveThreads() == 0;
    if (done || m_summary.systemFailure || m_badCommandLine)
        Finish();
}

void CliRun::Start()
{
    m_started = true;
    m_clock.start();
    switch (m_options.command) {
    case CliCommand::Ping:
        m_session->RunController().OnCommand(ID_PING);
        break;
    case CliCommand::Trace:
        m_session->RunController().OnCommand(ID_TRACE);
        break;
    case CliCommand::Lookup:
        m_session->RunController().OnCommand(ID_LOOKUP);
        break;
    case CliCommand::ListScan:
        m_session->ScanController().OnCommand(ID_LISTSCAN);
        break;
    case CliCommand::SeqScan:
        m_session->ScanController().OnCommand(ID_SEQSCAN);
        break;
    case CliCommand::Path:
        break;
    }
}

int CliRun::PacketsPerTarget() const
{
    return m_options.packets.value_or(IsScan(m_options.command) ? 1 : 5);
}

bool CliRun::WantsRow(const RunRecord& record) const
{
    if (!m_options.onlyFailures)
        return true;
    switch (record.outcome) {
    case RecordOutcome::Answered:
    case RecordOutcome::Resolved:
    case RecordOutcome::Alias:
        return false;
    case RecordOutcome::TtlExpiredTransit:
        // A router on the way of a trace answered as it should.
        return record.kind != RunKind::Trace;
    default:
        break;
    }
    // A scan's target fails at its last attempt; one before it may still be answered.
    return !IsScan(m_options.command) || record.sequence == 0 || int(record.sequence) >= PacketsPerTarget();
}

void CliRun::Take(const RunRecord& record)
{
    switch (record.outcome) {
    case RecordOutcome::Answered:
    case RecordOutcome::Resolved:
        // A ping answers once for its one target, a scan once for each.
        if (IsScan(m_options.command) || m_summary.answered == 0)
            ++m_summary.answered;
        break;
    case RecordOutcome::NameNotFound:
    case RecordOutcome::LookupFailed:
        // Whatever the resolver's reason, as fping weighs it.
        ++m_summary.namesNotFound;
        break;
    default:
        break;
    }
    ++m_rows;
    if (m_options.command == CliCommand::Ping && m_options.intervalSeconds &&
        m_rows >= m_options.packets.value_or(5) && m_session->Runs().IsActive(ForegroundRun::ContinuousPing))
        EndContinuousPing();
    if (!WantsRow(record) || m_outputFailed)
        return;
    if (m_writer) {
        if (!m_writer->Write(record))
            m_outputFailed = true;
    } else {
        if (!m_headingWritten) {
            m_text += RecordTextHeading(record.kind);
            m_headingWritten = true;
        }
        AppendRecordText(m_text, record);
        if (m_text.size() >= 64 * 1024)
            Flush();
    }
    if (!m_flush.isActive())
        m_flush.start();
}

// The last packet has come: as if ContPing were unticked, so that the end of this
// cycle (which may be past its last look at a cancel) ends the run; a next cycle
// already waiting for its time is cancelled.
void CliRun::EndContinuousPing()
{
    m_session->OptionState().Update([](Options& o) { o.m_contPing = false; });
    if (m_session->RunController().NextCycleTimerActive())
        m_session->RunController().OnCommand(ID_PING);
}

void CliRun::Flush()
{
    if (m_outputFailed)
        return;
    // Rows on the same terminal start on a line of their own.
    if (isatty(STDOUT_FILENO))
        ClearProgress();
    if (m_writer) {
        if (!m_writer->Flush())
            m_outputFailed = true;
    } else if (!m_text.empty()) {
        if (m_out.write(m_text.data(), qint64(m_text.size())) != qint64(m_text.size()))
            m_outputFailed = true;
        m_text.clear();
    }
    if (m_outputFailed) {
        Fail(QStringLiteral("cannot write to standard output: ") +
             (m_writer ? m_writer->errorString() : m_out.errorString()));
        Interrupt();
    }
}

void CliRun::OnSignal()
{
    signalfd_siginfo pending[4];
    while (read(g_signalFd, pending, sizeof pending) > 0) {
    }
    if (m_interrupted) {
        // A second one closes the engine as the window's exit does.
        Finish();
        return;
    }
    m_interrupted = true;
    Interrupt();
}

// Every active run is told to end, as its own command does in the window.
void CliRun::Interrupt()
{
    RunState& runs = m_session->Runs();
    if (!m_started || runs.CancelRequested())
        return;
    switch (runs.Run()) {
    case ForegroundRun::Ping:
    case ForegroundRun::ContinuousPing: m_session->RunController().OnCommand(ID_PING); break;
    case ForegroundRun::Trace: m_session->RunController().OnCommand(ID_TRACE); break;
    case ForegroundRun::Lookup: m_session->RunController().OnCommand(ID_LOOKUP); break;
    case ForegroundRun::ListScan: m_session->ScanController().OnCommand(ID_LISTSCAN); break;
    case ForegroundRun::SeqScan: m_session->ScanController().OnCommand(ID_SEQSCAN); break;
    case ForegroundRun::None: break;
    }
}

void CliRun::ShowProgress()
{
    QTextStream(stderr) << QStringLiteral("\rkorvex-cli: %1 rows, %2 of %3 targets answered, %4 s\033[K")
                               .arg(m_rows)
                               .arg(m_summary.answered)
                               .arg(m_summary.targets)
                               .arg(m_clock.isValid() ? m_clock.elapsed() / 1000 : 0)
                        << Qt::flush;
    m_progressShown = true;
}

void CliRun::ClearProgress()
{
    if (m_progressShown)
        QTextStream(stderr) << "\r\033[K" << Qt::flush;
    m_progressShown = false;
}

void CliRun::Finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_poll.stop();
    // Rows still queued by a worker that has just returned.
    QCoreApplication::processEvents();
    m_progress.stop();
    ClearProgress();
    Flush();
    m_session->EndRuns();
    m_session->ReleaseServices();
    Flush();

    const CliExit status = m_badCommandLine ? kCliBadCommandLine : CliExitStatus(m_summary);
    if (m_interrupted || isatty(STDERR_FILENO)) {
        QTextStream(stderr) << QStringLiteral("korvex-cli: %1%2 targets, %3 answered, %4 names not found, %5 rows\n")
                                   .arg(m_interrupted ? QStringLiteral("interrupted: ") : QString())
                                   .arg(m_summary.targets)
                                   .arg(m_summary.answered)
                                   .arg(m_summary.namesNotFound)
                                   .arg(m_rows);
    }
    m_exit = status;
}
