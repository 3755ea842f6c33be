/*
 * Pings the addresses of a range in ascending order and reports rows and records through the run
 * reporter. The heading and the record stamp come before the first address, since the records
 * carry the stamp. ScanAddress repeats the ping up to the packet count and queues a record per
 * request, with a row when there is something to show. Cancelling or closing the window is noticed
 * between requests, and the end line is still written.
 */
#include "scans/SeqScanWorker.h"

#include "output/RecordMakers.h"
#include "platform/HostLookup.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/RunState.h"
#include "scans/ScanWorkerSupport.h"
#include "settings/COptionState.h"

#include <QDateTime>
#include <QStringBuilder>

void SeqScanWorker::Run()
{
    const RunState& runs = m_reporter.Runs();
    const bool opened = OpenForegroundEchoHandle(
        m_reporter,
        QStringLiteral("SeqScan - IcmpCreateFile() couldn't create handle m_hICMPHandle for IcmpSendEcho()"));
    if (opened) {
        m_reporter.Queue(RunEvents::TableHeading{m_job.dnsHeading ? RunEvents::TableHeading::Table::ScanDns
                                                                  : RunEvents::TableHeading::Table::Scan});
        m_reporter.PostStatus(QStringLiteral("Performing SeqScan..."));
        // A temporary walker supplies the text of the first address, so the records are labelled
        // in the same form as the rows.
        m_stamp = m_reporter.BeginRecords(RunKind::SeqScan, SeqScanAddresses(m_job.range).Text());
        for (SeqScanAddresses addresses(m_job.range); !addresses.AtEnd(); addresses.Next()) {
            ScanAddress(addresses.Text(), addresses.Address());
            // Tested after the address, so a cancel lets the request in progress finish and be
            // recorded first.
            if (runs.CancelRequested() || runs.appClosing)
                break;
        }
        WriteScanEndLine(m_reporter, RunEvents::ScanEnd::Scan::SeqScan);
    }
    // Reached with or without a handle, because the run has to be ended in both cases.
    EndScan(m_reporter, ForegroundRun::SeqScan, opened);
}

void SeqScanWorker::ScanAddress(const QString& address, uint32_t target)
{
    const RunState& runs = m_reporter.Runs();
    // Read anew for each address, whereas the heading's columns were fixed by the job at the
    // start.
    const bool dns = m_reporter.OptionState().Get(&Options::m_seqDns);
    for (int attempt = 1; attempt <= m_job.packets; ++attempt) {
        // Built in one allocation: this runs for every address.
        m_reporter.PostStatus(QStringLiteral("Pinging ") % address % QStringLiteral("..."));
        // The first two characters of the marker word "Qor".
        ScanAnswer answer;
        const auto roundTrip = PingScanTarget(m_reporter, target, {'Q', 'o'}, m_job.timeoutSeconds, &answer);
        // Taken before the name lookup below, so a slow lookup does not shift the time of the
        // request in its record.
        const int64_t timeMs = QDateTime::currentMSecsSinceEpoch();
        RunEvent row;
        HostEntry found;
        // A row is due for an answer, unless only failures are shown, and for a miss on the last
        // attempt. With packets = 3, misses 1 and 2 leave the row empty and miss 3 fills it. The
        // name lookup sits inside, so requests without a row do not wait for one.
        if ((roundTrip && !m_job.showFailuresOnly) || (!roundTrip && attempt == m_job.packets)) {
            auto column = RunEvents::SeqScanRow::Dns::None;
            if (dns) {
                m_reporter.PostStatus(QStringLiteral("Looking up DNS address for ") + address + QStringLiteral("..."));
                column = LookupHostByAddr(target, &found) == 0 ? RunEvents::SeqScanRow::Dns::Name
                                                               : RunEvents::SeqScanRow::Dns::NoName;
            }
            // A failure row carries 0 as its time; the first member tells it apart from an answer
            // in under a millisecond.
            row = RunEvents::SeqScanRow{roundTrip.has_value(), address, roundTrip.value_or(0), column, found.name};
        }
        // Every request is a record, also one whose row "only failures" hides.
        m_reporter.Queue({std::move(row),
                          ScanRecord(m_stamp, address, uint32_t(attempt), target, answer.replies, answer.reply,
                                     found.name, timeMs, answer.RecordRttMicros()),
                          std::nullopt});
        // Stopping here before the last attempt leaves an unanswered address without a row, though
        // its requests so far are recorded.
        if (roundTrip || runs.CancelRequested() || runs.appClosing)
            return;
    }
}
