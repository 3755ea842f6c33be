// The socket layer of the session: its start-up report, the local host lookup that
// names the window, the information report, and the shutdown.
#include "session/KorvexSession.h"

#include "output/RtfEscape.h"
#include "output/TextFormat.h"
#include "platform/AsyncHostLookup.h"
#include "platform/InetAddr.h"
#include "probes/CWinsock.h"
#include "platform/StatusImage.h"
#include "probes/WinsockErrorText.h"
#include "resources/StringTable.h"
#include "session/ISessionView.h"

namespace {

constexpr int kHostLookupDone = 0x401;   // the window's lookup completion message

} // namespace

AsyncHostLookup* KorvexSession::Lookups()
{
    // A failed start leaves m_winsock set, so the pointer alone does not show that lookups can be
    // made. Callers must expect null.
    return m_winsock && m_winsock->IsRunning() ? &m_winsock->Lookups() : nullptr;
}

void KorvexSession::StartWinsock(LocalHostLookup localHost)
{
    m_winsock = std::make_unique<CWinsock>();
    const int result = m_winsock->Startup();
    // A version mismatch only shows a notice; the start goes on, since Startup itself succeeded.
    if (result == 0 && !m_winsock->VersionMatches()) {
        m_view.ShowNotice(QStringLiteral("Wrong Winsock Version"));
    }
    if (result != 0) {
        // The object is kept after a failure, so WinsockInformationReport still has data to print
        // and StopWinsock still calls Cleanup.
        WriteResult(QStringLiteral("{Winsock startup failed ( %s)}\\par }"),
                    WinsockErrorText(m_winsock->LastError()), ResultStyle::BoldRed);
        return;
    }

    // The text is formatted here rather than by WriteResult because the status line needs the
    // finished string too.
    const QString started = FormatText(QStringLiteral("%s  started OK.\\par }"),
                                       {RtfEscape(m_winsock->Data().description)});
    m_view.SetStatusText(started);
    WriteResult(started, QString(), ResultStyle::Blue);
    if (localHost == LocalHostLookup::None)
        return;

    QString localName;
    if (!m_winsock->LocalHostName(&localName)) {
        const QString failed = FormatText(QStringLiteral("Local Host lookup failed ( %s).\\par }"),
                                          {WinsockErrorText(m_winsock->LastError())});
        WriteResult(failed, QString(), ResultStyle::Red);
        m_view.SetStatusText(failed);
    }
    // The flag is raised before the lookup starts. Task 0 means that none was started: no
    // completion event will come to lower the flag, so it is lowered at once.
    m_runs.localHostLookup = true;
    m_runs.startupLookupTask = m_winsock->Lookups().lookupByName(this, kHostLookupDone, localName);
    if (m_runs.startupLookupTask == 0) {
        m_runs.localHostLookup = false;
        WriteResult(QStringLiteral("{Local Host lookup failed (%s)} \\par }"),
                    WinsockErrorText(m_winsock->Lookups().lastError()), ResultStyle::Red);
    }
}

void KorvexSession::customEvent(QEvent* event)
{
    if (event->type() == HostLookupDoneEvent::eventType()) {
        const auto& done = static_cast<const HostLookupDoneEvent&>(*event);
        // Only the start-up lookup is taken here. The test against 0 keeps an event with task 0
        // from matching when no lookup is pending; other events go to the base class.
        if (done.task() == m_runs.startupLookupTask && m_runs.startupLookupTask != 0) {
            LocalHostLookupDone(done);
            return;
        }
    }
    QObject::customEvent(event);
}

void KorvexSession::LocalHostLookupDone(const HostLookupDoneEvent& done)
{
    // Cleared on success and failure alike, so a second event with this task number is no longer
    // taken.
    m_runs.startupLookupTask = 0;
    m_runs.localHostLookup = false;
    // A run the user started meanwhile keeps its flags and its status text.
    const bool runGoingOn = m_runs.AnyForegroundActive();
    if (done.error() != 0 || done.entry().addresses.isEmpty()) {
        // An answer without an error but also without addresses counts as failed. It needs a
        // number of its own, as an error of 0 would explain nothing.
        const int error = done.error() != 0 ? done.error() : 11004;
        WriteResult(QStringLiteral("{Local Host lookup failed (%s)} \\par }"), WinsockErrorText(error), ResultStyle::Red);
    } else {
        const HostEntry& entry = done.entry();
        m_runs.displayAddress = entry.addresses.first();
        m_view.SetCaption(FillTemplate(kTplCaption, {QStringLiteral("Korvex 2.0  "), entry.name,
                                                     InetNtoa(entry.addresses.first())}));
        // The first address is already in the caption, so the rows start at the second. With three
        // addresses two rows are written, and displayAddress ends as the third.
        for (qsizetype i = 1; i < entry.addresses.size(); ++i) {
            m_runs.displayAddress = entry.addresses[i];
            WriteResult(QStringLiteral("{Additional Local IP address: %s}\\par }"),
                        InetNtoa(entry.addresses[i]), ResultStyle::Unchanged);
        }
    }
    if (!runGoingOn) {
        m_view.SetStatusText(QStringLiteral("Ready"));
        m_view.FocusHostBoxAtStart();
    }
    // Needed even while a run is going on, because localHostLookup has just changed.
    m_view.RefreshCommandStates();
}

void KorvexSession::WinsockInformationReport()
{
    // The heading is written even without a socket layer; the report then ends there.
    WriteResult(QStringLiteral("\\par {Winsock Information} \\par }"), QString(), ResultStyle::Bold);
    if (!m_winsock)
        return;
    const WinsockData data = m_winsock->Data();
    // The low byte is the major version and the high byte the minor: 0x0102 prints as 2.1.
    WriteResult(FormatText(QStringLiteral("{Version: %d.%d} \\par }"),
                           {int32_t(data.version & 0xff), int32_t(data.version >> 8)}),
                QString(), ResultStyle::Unchanged);
    // The description and the status come from the socket library, so they are escaped lest a
    // brace or backslash be read as RTF.
    WriteResult(FormatText(QStringLiteral("{Description: %s} \\par }"), {RtfEscape(data.description)}),
                QString(), ResultStyle::Unchanged);
    WriteResult(FormatText(QStringLiteral("{System Status: %s} \\par }"), {RtfEscape(data.systemStatus)}),
                QString(), ResultStyle::Unchanged);
    WriteResult(FormatText(QStringLiteral("{Maximum sockets per process: %u} \\par }"),
                           {uint32_t(data.maxSockets)}),
                QString(), ResultStyle::Unchanged);
    WriteResult(FormatText(QStringLiteral("{Maximum datagram packet size: %u} \\par }"),
                           {uint32_t(data.maxUdpDatagram)}),
                QString(), ResultStyle::Unchanged);
}

void KorvexSession::StopWinsock()
{
    if (!m_winsock)
        return;
    // Cleanup returns the error number itself, so LastError() is not asked as it is at start-up. A
    // failure is shown to the user, but the object goes all the same, and a second call finds null
    // and returns.
    const int result = m_winsock->Cleanup();
    if (result != 0) {
        const QString text = FormatText(QStringLiteral("WSACleanup Failure: ( %s)"), {WinsockErrorText(result)});
        m_view.SetStatusText(text);
        m_view.ShowMessage(QStringLiteral("Shutdown Error"), text, kStatusError);
    }
    m_winsock.reset();
}
