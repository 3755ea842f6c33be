/*
 * Pings a list of hosts one after another and reports rows, records and status texts through the
 * run reporter. The echo handle, the table heading and the record stamp are set up before the
 * first entry, because the pings use the handle and the records carry the stamp. An entry is first
 * resolved to an address, then pinged until it answers, its packets are spent or the run is
 * stopped. The end line and the shared end-of-run step follow the last entry.
 */
#include "scans/ListScanWorker.h"

#include "output/RecordMakers.h"
#include "platform/HostLookup.h"
#include "platform/InetAddr.h"
#include "platform/WinsockCodes.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/RunState.h"
#include "scans/ScanWorkerSupport.h"
#include "settings/COptionState.h"

#include <QDateTime>

void ListScanWorker::Run()
{
    const RunState& runs = m_reporter.Runs();
    const bool opened = OpenForegroundEchoHandle(
        m_reporter, QStringLiteral("ListScan - IcmpCreateFile() couldn't create handle") + QString(7, u'\t') +
                          QStringLiteral(" m_hICMPHandle for IcmpSendEcho()"));
    if (opened) {
        m_reporter.Queue(RunEvents::TableHeading{RunEvents::TableHeading::Table::ScanDns});
        // value(0) gives an empty text for an empty list, where indexing would not be allowed.
        m_stamp = m_reporter.BeginRecords(RunKind::ListScan, m_job.entries.value(0));
        for (const QString& entry : std::as_const(m_job.entries)) {
            ScanEntry(entry);
            // Tested after the entry, so the first entry is started even when a cancel is already
            // pending.
            if (runs.CancelRequested() || runs.appClosing)
                break;
        }
        WriteScanEndLine(m_reporter, RunEvents::ScanEnd::Scan::ListScan);
    }
    // Also needed when no handle could be opened: the run has to end either way, and the last
    // argument tells which end it gets.
    EndScan(m_reporter, ForegroundRun::ListScan, opened);
}

void ListScanWorker::ScanEntry(const QString& entry)
{
    const RunState& runs = m_reporter.Runs();
    QString host = NormalisedHost(entry);
    uint32_t target = InetAddr(host);
    QString dns;
    QString recordDns;   // a name only, not the row's "No DNS Name Found"
    // An entry that does not parse as a numeric address is taken as a host name.
    if (target == kInaddrNone) {
        const QString name = host;
        m_reporter.PostStatus(QStringLiteral("Looking up IP Address for ") + host + QStringLiteral("..."));
        HostEntry found;
        const int error = LookupHostByName(name, &found);
        // A lookup that succeeds with an empty address list has no error code of its own, so the
        // record gets WSANO_DATA.
        if (error != 0 || found.addresses.isEmpty()) {
            // No IPv4 address is "no data" too.
            m_reporter.Queue({RunEvents::ListScanFailure{QStringLiteral("No IP Address Found"), QString(), name},
                              NameNotFoundRecord(m_stamp, error != 0 ? error : int(WSANO_DATA),
                                                 QDateTime::currentMSecsSinceEpoch(), entry),
                              std::nullopt});
            return;
        }
        // Of several addresses the first is pinged. From here the row shows the numeric address as
        // the host and the looked-up name in the DNS column.
        target = found.addresses.first();
        host = InetNtoa(target);
        dns = recordDns = name;
    } else if (m_reporter.OptionState().Get(&Options::m_listDns)) {
        m_reporter.PostStatus(QStringLiteral("Looking up DNS name for ") + host + QStringLiteral("..."));
        HostEntry found;
        dns = LookupHostByAddr(target, &found) == 0 ? found.name : QStringLiteral("No DNS Name Found");
        recordDns = found.name;
    }

    for (int attempt = 1; attempt <= m_job.packets; ++attempt) {
        m_reporter.PostStatus(QStringLiteral("Pinging ") + host + QStringLiteral("..."));
        ScanAnswer answer;
        const auto roundTrip = PingScanTarget(m_reporter, target, {0, 0}, m_job.timeoutSeconds, &answer);
        // Every request is a record, also one whose row "only failures" hides.
        RunRecord record = ScanRecord(m_stamp, entry, uint32_t(attempt), target, answer.replies, answer.reply,
                                      recordDns, QDateTime::currentMSecsSinceEpoch(), answer.RecordRttMicros());
        if (roundTrip) {
            // An empty RunEvent carries the record without a row, which is how an answered entry
            // stays out of a failures-only list.
            m_reporter.Queue({m_job.showFailuresOnly ? RunEvent() : RunEvents::ListScanAnswer{host, *roundTrip, dns},
                              std::move(record), std::nullopt});
            return;
        }
        // The timeout row waits for the last attempt. With packets = 3, attempts 1 and 2 queue
        // their records alone and attempt 3 adds the row.
        m_reporter.Queue({attempt == m_job.packets ? RunEvents::ListScanFailure{host, QStringLiteral("Timeout"), dns}
                                                   : RunEvent(),
                          std::move(record), std::nullopt});
        // A stop between attempts leaves the entry without a timeout row, as its packets were not
        // all spent.
        if (runs.CancelRequested() || runs.appClosing)
            return;
    }
}
