#include "scans/SeqScanWorker.h"

#include "platform/EchoService.h"
#include "platform/HostLookup.h"
#include "output/ReportTime.h"
#include "platform/InetAddr.h"
#include "probes/EchoWorkerSupport.h"
#include "probes/RunState.h"
#include "resources/StringTable.h"
#include "scans/ScanRows.h"
#include "settings/COptionState.h"

#include <algorithm>
#include <cstring>

namespace {

// "Qo" out (the marker word's first two characters), one reply record and those two
// bytes back (30 bytes of room).
constexpr uint16_t kRequestSize = 2;
constexpr uint32_t kReplySize = 30;

} // namespace

void SeqScanWorker::Run()
{
    RunState& runs = m_controller.Runs();
    const bool opened = OpenForegroundEchoHandle(
        m_controller,
        QStringLiteral("SeqScan - IcmpCreateFile() couldn't create handle m_hICMPHandle for IcmpSendEcho()"));
    if (opened) {
        m_controller.QueueResult(LoadString(m_job.dnsHeading ? kTplScanHeadingDns : kTplScanHeading), 5);
        m_controller.PostStatus(QStringLiteral("Performing SeqScan..."));

        const uint8_t data[kRequestSize] = {'Q', 'o'};
        alignas(8) uint8_t replyBuffer[kReplySize];
        const EchoReply& reply = *reinterpret_cast<const EchoReply*>(replyBuffer);
        const uint32_t timeout = uint32_t(std::max(0, m_job.timeoutSeconds)) * 1000u;
        for (SeqScanAddresses addresses(m_job.range); !addresses.AtEnd(); addresses.Next()) {
            const QString address = addresses.Text();
            const uint32_t target = InetAddr(address);
            const bool dns = m_controller.OptionState().Get(&Options::m_seqDns);
            for (int attempt = 1; attempt <= m_job.packets; ++attempt) {
                m_controller.PostStatus(QStringLiteral("Pinging ") + address + QStringLiteral("..."));
                std::memset(replyBuffer, 0, sizeof replyBuffer);
                const uint32_t replies = IcmpSendEcho(m_controller.EchoHandleSlot().load(), target, data,
                                                      kRequestSize, nullptr, replyBuffer, kReplySize, timeout);
                // An answer from anyone but the target (a router's error) is no answer.
                const bool answered = replies > 0 && reply.address == target;
                const bool lastAttempt = attempt == m_job.packets;
                if ((answered && !m_job.showFailuresOnly) || (!answered && lastAttempt)) {
                    SeqScanDnsColumn column = SeqScanDnsColumn::None;
                    HostEntry found;
                    if (dns) {
                        m_controller.PostStatus(QStringLiteral("Looking up DNS address for ") + address +
                                                QStringLiteral("..."));
                        column = LookupHostByAddr(target, &found) == 0 ? SeqScanDnsColumn::Name
                                                                        : SeqScanDnsColumn::NoName;
                    }
                    m_controller.QueueResult(SeqScanRow(answered, address, reply.roundTripTime, column, found.name),
                                             answered ? 0 : 1);
                }
                if (answered || runs.cancelRequested || runs.appClosing)
                    break;
            }
            if (runs.cancelRequested || runs.appClosing)
                break;
        }
        // Waits until every row before it is written: the run is over on screen too.
        m_controller.SendResult((runs.cancelRequested ? QStringLiteral("{Sequence Scan canceled - ")
                                                      : QStringLiteral("{Sequence Scan ended - ")) +
                                    ReportTimeText() + QStringLiteral("} \\par }"),
                                QString(), 2);
    }
    CloseEchoHandleSlot(m_controller.EchoHandleSlot());
    runs.pingActive = runs.traceActive = runs.lookupActive = runs.listScanActive = false;
    runs.seqScanActive = false;
    if (!opened)
        m_controller.SendRefresh();
    else if (!runs.appClosing)
        m_controller.SendStatus(QStringLiteral("Ready"));
}
