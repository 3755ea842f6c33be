#include "scans/SeqScanWorker.h"

#include "output/RecordMakers.h"
#include "platform/HostLookup.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/RunState.h"
#include "resources/StringTable.h"
#include "scans/ScanRows.h"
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
        m_reporter.QueueResult(LoadString(m_job.dnsHeading ? kTplScanHeadingDns : kTplScanHeading), ResultStyle::Heading);
        m_reporter.PostStatus(QStringLiteral("Performing SeqScan..."));
        m_stamp = m_reporter.BeginRecords(RunKind::SeqScan, SeqScanAddresses(m_job.range).Text());
        for (SeqScanAddresses addresses(m_job.range); !addresses.AtEnd(); addresses.Next()) {
            ScanAddress(addresses.Text(), addresses.Address());
            if (runs.cancelRequested || runs.appClosing)
                break;
        }
        WriteScanEndLine(m_reporter, QStringLiteral("Sequence Scan"));
    }
    EndScan(m_reporter, opened);
}

void SeqScanWorker::ScanAddress(const QString& address, uint32_t target)
{
    const RunState& runs = m_reporter.Runs();
    const bool dns = m_reporter.OptionState().Get(&Options::m_seqDns);
    for (int attempt = 1; attempt <= m_job.packets; ++attempt) {
        // Built in one allocation: this runs for every address.
        m_reporter.PostStatus(QStringLiteral("Pinging ") % address % QStringLiteral("..."));
        // The first two characters of the marker word "Qor".
        ScanAnswer answer;
        const auto roundTrip = PingScanTarget(m_reporter, target, {'Q', 'o'}, m_job.timeoutSeconds, &answer);
        const int64_t timeMs = QDateTime::currentMSecsSinceEpoch();
        QString row;
        HostEntry found;
        if ((roundTrip && !m_job.showFailuresOnly) || (!roundTrip && attempt == m_job.packets)) {
            SeqScanDnsColumn column = SeqScanDnsColumn::None;
            if (dns) {
                m_reporter.PostStatus(QStringLiteral("Looking up DNS address for ") + address + QStringLiteral("..."));
                column = LookupHostByAddr(target, &found) == 0 ? SeqScanDnsColumn::Name : SeqScanDnsColumn::NoName;
            }
            row = SeqScanRow(roundTrip.has_value(), address, roundTrip.value_or(0), column, found.name);
        }
        // Every request is a record, also one whose row "only failures" hides.
        m_reporter.QueueResultAndRecord(std::move(row), roundTrip ? ResultStyle::Unchanged : ResultStyle::Red,
                                        ScanRecord(m_stamp, address, uint32_t(attempt), target, answer.replies,
                                                   answer.reply, found.name, timeMs, answer.RecordRttMicros()));
        if (roundTrip || runs.cancelRequested || runs.appClosing)
            return;
    }
}
