#include "scans/ListScanWorker.h"

#include "platform/HostLookup.h"
#include "platform/InetAddr.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/RunState.h"
#include "resources/StringTable.h"
#include "scans/ScanRows.h"
#include "scans/ScanWorkerSupport.h"
#include "settings/COptionState.h"

void ListScanWorker::Run()
{
    const RunState& runs = m_reporter.Runs();
    const bool opened = OpenForegroundEchoHandle(
        m_reporter, QStringLiteral("ListScan - IcmpCreateFile() couldn't create handle") + QString(7, u'\t') +
                          QStringLiteral(" m_hICMPHandle for IcmpSendEcho()"));
    if (opened) {
        m_reporter.QueueResult(LoadString(kTplScanHeadingDns), 5);
        for (const QString& entry : std::as_const(m_job.entries)) {
            ScanEntry(entry);
            if (runs.cancelRequested || runs.appClosing)
                break;
        }
        WriteScanEndLine(m_reporter, QStringLiteral("ListScan"));
    }
    EndScan(m_reporter, opened);
}

void ListScanWorker::ScanEntry(const QString& entry)
{
    const RunState& runs = m_reporter.Runs();
    QString host = NormalisedHost(entry);
    uint32_t target = InetAddr(host);
    QString dns;
    if (target == kInaddrNone) {
        const QString name = host;
        m_reporter.PostStatus(QStringLiteral("Looking up IP Address for ") + host + QStringLiteral("..."));
        HostEntry found;
        if (LookupHostByName(name, &found) != 0 || found.addresses.isEmpty()) {
            m_reporter.QueueResult(ListScanFailureRow(QStringLiteral("No IP Address Found"), QString(), name), 1);
            return;
        }
        target = found.addresses.first();
        host = InetNtoa(target);
        dns = name;
    } else if (m_reporter.OptionState().Get(&Options::m_listDns)) {
        m_reporter.PostStatus(QStringLiteral("Looking up DNS name for ") + host + QStringLiteral("..."));
        HostEntry found;
        dns = LookupHostByAddr(target, &found) == 0 ? found.name : QStringLiteral("No DNS Name Found");
    }

    for (int attempt = 1; attempt <= m_job.packets; ++attempt) {
        m_reporter.PostStatus(QStringLiteral("Pinging ") + host + QStringLiteral("..."));
        if (const auto roundTrip = PingScanTarget(m_reporter, target, {0, 0}, m_job.timeoutSeconds)) {
            if (!m_job.showFailuresOnly)
                m_reporter.QueueResult(ListScanAnswerRow(host, *roundTrip, dns), 0);
            return;
        }
        if (attempt == m_job.packets)
            m_reporter.QueueResult(ListScanFailureRow(host, QStringLiteral("Timeout"), dns), 1);
        if (runs.cancelRequested || runs.appClosing)
            return;
    }
}
