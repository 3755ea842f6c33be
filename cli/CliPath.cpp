#include "cli/CliPath.h"

#include "cli/CliExitStatus.h"
#include "cli/CliRun.h"
#include "cli/RecordText.h"
#include "output/PathReportWriters.h"
#include "platform/EchoService.h"
#include "probes/EchoEngine.h"
#include "probes/PathReportMaker.h"

#include <QDateTime>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Late answers come only for the rounds the run still tells apart.
constexpr size_t kKeptRoundTimes = 256;
// The most a DNS name holds, without its final dot.
constexpr int kLongestName = 253;

void PrintError(const QString& text)
{
    QTextStream(stderr) << "korvex-cli: " << text << '\n';
}

// A name from the command line in a message: escaped, and not a megabyte of it.
QString Shown(const QString& name)
{
    return EscapedText(QStringView(name).left(64)) + (name.size() > 64 ? QStringLiteral("...") : QString());
}

QString FamilyName(IpAddress::Family family)
{
    return family == IpAddress::Family::V6 ? QStringLiteral("IPv6") : QStringLiteral("IPv4");
}

// The name's address of the family asked for; without one asked for, its first
// IPv4 address, else its first IPv6 one.
std::optional<IpAddress> LookUp(const QString& name, CliFamily family, QString* why)
{
    const QStringView bare = name.endsWith(u'.') ? QStringView(name).chopped(1) : QStringView(name);
    if (bare.size() > kLongestName || name.contains(QChar(0))) {
        *why = QStringLiteral("no name is that long");
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = family == CliFamily::V4 ? AF_INET : family == CliFamily::V6 ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;   // one entry per address
    addrinfo* list = nullptr;
    const int error = getaddrinfo(name.toLocal8Bit().constData(), nullptr, &hints, &list);
    if (error != 0) {
        *why = QString::fromLocal8Bit(error == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(error));
        return std::nullopt;
    }
    IpAddress v4, v6;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        const IpAddress address = IpAddress::FromSockaddr(a->ai_addr);
        if (address.IsV4() && v4.IsNull())
            v4 = address;
        else if (address.IsV6() && v6.IsNull())
            v6 = address;
    }
    freeaddrinfo(list);
    if (v4.IsNull() && v6.IsNull()) {
        *why = QStringLiteral("no address");
        return std::nullopt;
    }
    return v4.IsNull() ? v6 : v4;
}

} // namespace

CliPath::CliPath(const CliOptions& options)
    : m_options(options),
      m_live(!options.packets && options.format == CliFormat::Text && isatty(STDOUT_FILENO))
{
    m_parameters.target = options.target;
    PathOptions o;
    o.intervalMs = options.intervalMs.value_or(o.intervalMs);
    o.mostHops = options.hops.value_or(o.mostHops);
    o.flow = options.flow.value_or(o.flow);
    m_parameters.options = PathSetting::Clamped(o);

    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &CliPath::OnWake);
}

CliPath::~CliPath()
{
    // No report can come once the run is gone (Finish ended it, or it never
    // started); the engine goes after it.
    m_run.reset();
    m_engine.reset();
    m_events.reset();
    if (m_eventFd >= 0)
        close(m_eventFd);
}

std::optional<int> CliPath::Resolve()
{
    // An address as given is no name: nothing to look up (its family was checked
    // with the command line).
    if (const std::optional<IpAddress> literal = IpAddress::Parse(m_options.target)) {
        m_parameters.address = *literal;
        return std::nullopt;
    }
    QString why;
    const std::optional<IpAddress> address = LookUp(m_options.target, m_options.family, &why);
    if (!address) {
        PrintError(QStringLiteral("cannot resolve \"%1\": %2").arg(Shown(m_options.target), why));
        return kCliNameNotFound;
    }
    m_parameters.address = *address;
    return std::nullopt;
}

int CliPath::Exec()
{
    // Before the signals are blocked: a lookup that hangs still ends with Ctrl+C.
    if (const std::optional<int> failed = Resolve())
        return *failed;
    if (!m_out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        PrintError(QStringLiteral("cannot write to standard output: ") + m_out.errorString());
        return kCliSystemFailure;
    }
    // Before the engine starts its thread, so that the signals reach the descriptor.
    const int signalFd = OpenSignalDescriptor();
    m_engine = std::make_unique<EchoEngine>();
    const IpAddress::Family family = m_parameters.address.family();
    const EchoFamilyStatus status = m_engine->OpenFamily(family);
    if (!status.open) {
        PrintError(QStringLiteral("no %1 ICMP echo socket opens for this user.\n").arg(FamilyName(family))
                   + EchoSocketFailureHint(status.error));
        return kCliSystemFailure;
    }
    m_eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_eventFd < 0) {
        PrintError(QStringLiteral("cannot make an eventfd: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return kCliSystemFailure;
    }
    m_events = std::make_unique<QSocketNotifier>(m_eventFd, QSocketNotifier::Read);
    connect(m_events.get(), &QSocketNotifier::activated, this, &CliPath::TakeQueued);
    if (signalFd >= 0) {
        m_signals = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
        connect(m_signals.get(), &QSocketNotifier::activated, this, &CliPath::OnSignal);
    }

    m_model = std::make_unique<PathModel>(m_parameters);
    m_run = std::make_unique<PathRun>(*m_engine, m_parameters, QRandomGenerator::system()->generate64(), *this);
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    if (m_live)
        Draw();
    m_run->Start();
    QEventLoop loop;
    while (m_exit < 0)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return m_exit;
}

// --- the run's side -----------------------------------------------------------

void CliPath::NotifyLocked()
{
    if (m_notified)
        return;
    m_notified = true;
    const uint64_t one = 1;
    // Cannot fail short of a counter at its maximum, which a set flag keeps away.
    [[maybe_unused]] const ssize_t n = write(m_eventFd, &one, sizeof one);
}

void CliPath::RoundFinished(const PathRoundResult& round)
{
    std::lock_guard lock(m_mutex);
    m_queuedRounds.push_back(round);
    NotifyLocked();
}

void CliPath::LateAnswer(uint64_t round, int hop, const IpAddress& from, uint32_t rttUs)
{
    std::lock_guard lock(m_mutex);
    m_queuedLate.push_back({round, hop, from, rttUs});
    NotifyLocked();
}

void CliPath::WakeAt(int64_t atUs)
{
    std::lock_guard lock(m_mutex);
    m_queuedWakeUs = atUs;
    NotifyLocked();
}

// --- this thread --------------------------------------------------------------

void CliPath::TakeQueued()
{
    // Drained before the queue is taken: a report queued after this wakes again.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(m_eventFd, &count, sizeof count);
    std::vector<PathRoundResult> rounds;
    std::vector<Late> late;
    int64_t wakeUs = 0;
    {
        std::lock_guard lock(m_mutex);
        rounds.swap(m_queuedRounds);
        late.swap(m_queuedLate);
        std::swap(wakeUs, m_queuedWakeUs);
        m_notified = false;
    }
    for (const PathRoundResult& round : rounds)
        AddRound(round);
    for (const Late& l : late)
        AddLate(l);
    if (m_outputFailed) {
        Finish(false);
        return;
    }
    if (wakeUs && m_exit < 0) {
        m_wakeUs = wakeUs;
        ArmWake();
    }
}

void CliPath::ArmWake()
{
    const int64_t left = m_wakeUs - m_engine->NowUs();
    m_wake.start(left <= 0 ? 0 : int((left + 999) / 1000));
}

void CliPath::OnWake()
{
    // The run asks once for each time: waking it early would leave it asleep.
    if (m_engine->NowUs() < m_wakeUs) {
        ArmWake();
        return;
    }
    if (m_run)
        m_run->Wake();
}

void CliPath::OnSignal()
{
    signalfd_siginfo pending[4];
    while (read(m_signals->socket(), pending, sizeof pending) > 0) {
    }
    // The rounds that ended before the signal count.
    TakeQueued();
    Finish(true);
}

void CliPath::AddRound(const PathRoundResult& round)
{
    // A round may have left before the last one counted was taken here.
    if (m_exit >= 0 || (m_options.packets && m_model->Rounds() >= uint64_t(*m_options.packets)))
        return;
    m_model->AddRound(round);
    m_sentMs.emplace_back(round.round, round.sentMs);
    if (m_sentMs.size() > kKeptRoundTimes)
        m_sentMs.pop_front();
    if (m_options.format == CliFormat::JsonLines) {
        QByteArray lines;
        for (const PathProbeOutcome& probe : ProbeOutcomes(round))
            lines += PathProbeJsonLine(probe);
        Write(lines);
    }
    if (m_live)
        Draw();
    else
        ShowProgress();
    if (m_options.packets && m_model->Rounds() >= uint64_t(*m_options.packets))
        Finish(false);
}

void CliPath::AddLate(const Late& late)
{
    if (m_exit >= 0)
        return;
    m_model->AddLate(late.hop);
    if (m_options.format != CliFormat::JsonLines)
        return;
    PathProbeOutcome probe;
    probe.kind = PathProbeOutcome::Kind::Late;
    probe.round = late.round;
    probe.hop = late.hop;
    probe.address = late.from.ToString();
    probe.rttUs = late.rttUs;
    for (const auto& [round, sentMs] : m_sentMs)
        if (round == late.round)
            probe.timeMs = sentMs;
    Write(PathProbeJsonLine(probe));
}

PathReport CliPath::Report() const
{
    PathReport report = MakePathReport(*m_model, QDateTime::currentMSecsSinceEpoch());
    if (report.rounds == 0)
        report.startMs = m_startMs;
    // JSON and CSV carry texts as they are; on a terminal no byte of them may steer it.
    if (m_options.format == CliFormat::Text || m_options.format == CliFormat::Markdown) {
        report.target = EscapedText(report.target);
        for (PathReportHop& hop : report.hops)
            for (std::vector<PathReportHost>* hosts : {&hop.hosts, &hop.windowHosts})
                for (PathReportHost& host : *hosts)
                    host.name = EscapedText(host.name);
    }
    return report;
}

// From the top of the screen, each line cleared past its end and the rest of the
// screen below: no flicker, and nothing of a longer table before stays.
void CliPath::Draw()
{
    QByteArray text = PathReportText(Report());
    text.replace("\n", "\033[K\n");
    Write((m_drawn ? QByteArray("\033[H") : QByteArray("\033[H\033[2J")) + text + "\033[J");
    m_drawn = true;
}

void CliPath::ShowProgress()
{
    if (!isatty(STDERR_FILENO))
        return;
    QTextStream(stderr) << QStringLiteral("\rkorvex-cli: round %1").arg(m_model->Rounds())
                        << (m_options.packets ? QStringLiteral(" of %1").arg(*m_options.packets) : QString())
                        << "\033[K" << Qt::flush;
    m_progressShown = true;
}

void CliPath::ClearProgress()
{
    if (m_progressShown)
        QTextStream(stderr) << "\r\033[K" << Qt::flush;
    m_progressShown = false;
}

bool CliPath::Write(const QByteArray& bytes)
{
    if (m_outputFailed)
        return false;
    if (m_out.write(bytes) == bytes.size())
        return true;
    m_outputFailed = true;
    PrintError(QStringLiteral("cannot write to standard output: ") + m_out.errorString());
    return false;
}

void CliPath::Finish(bool interrupted)
{
    if (m_exit >= 0)
        return;
    m_wake.stop();
    if (m_run) {
        m_run->Cancel();
        // The engine's thread may be inside a batch for the run, past its look at the
        // cancel, and about to call the run's client: a call that waits for that
        // thread (the family is open already) lets the batch end before the run goes.
        m_engine->OpenFamily(m_parameters.address.family());
        m_run.reset();
    }
    ClearProgress();
    const PathReport report = Report();
    switch (m_options.format) {
    case CliFormat::Text:
        if (m_live)
            Draw();
        else
            Write(PathReportText(report));
        break;
    case CliFormat::Csv: Write(PathReportCsv(report)); break;
    case CliFormat::Json: Write(PathReportJson(report)); break;
    case CliFormat::Markdown: Write(PathReportMarkdown(report)); break;
    case CliFormat::JsonLines: break;   // written as the rounds ended
    }
    if (interrupted)
        QTextStream(stderr) << QStringLiteral("korvex-cli: interrupted: %1 rounds\n").arg(report.rounds);
    m_exit = m_outputFailed ? kCliSystemFailure : report.reached ? kCliAllAnswered : kCliSomeSilent;
}
