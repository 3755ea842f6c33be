#include "scans/ListScanWorker.h"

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

// Two zero bytes out, one reply record and those two bytes back (30 bytes of room).
constexpr uint16_t kRequestSize = 2;
constexpr uint32_t kReplySize = 30;

} // namespace

void ListScanWorker::Run()
{
    RunState& runs = m_controller.Runs();
    const bool opened = OpenForegroundEchoHandle(
        m_controller, QStringLiteral("ListScan - IcmpCreateFile() couldn't create handle") + QString(7, u'\t') +
                          QStringLiteral(" m_hICMPHandle for IcmpSendEcho()"));
    if (opened) {
        m_controller.QueueResult(LoadString(kTplScanHeadingDns), 5);
        for (const QString& entry : std::as_const(m_job.entries)) {
            ScanEntry(entry);
            if (runs.cancelRequested || runs.appClosing)
                break;
        }
        // Waits until every row before it is written: the run is over on screen too.
        m_controller.SendResult((runs.cancelRequested ? QStringLiteral("{ListScan canceled - ")
                                                      : QStringLiteral("{ListScan ended - ")) +
                                    ReportTimeText() + QStringLiteral("} \\par }"),
                                QString(), 2);
    }
    CloseEchoHandleSlot(m_controller.EchoHandleSlot());
    runs.pingActive = runs.traceActive = runs.lookupActive = runs.seqScanActive = false;
    runs.listScanActive = false;
    if (!opened)
        m_controller.SendRefresh();
    else if (!runs.appClosing)
        m_controller.SendStatus(QStringLiteral("Ready"));
}

void ListScanWorker::ScanEntry(const QString& entry)
{
    const RunState& runs = m_controller.Runs();
    QString host = NormalisedHost(entry);
    uint32_t target = InetAddr(host);
    QString dns;
    if (target == kInaddrNone) {
        const QString name = host;
        m_controller.PostStatus(QStringLiteral("Looking up IP Address for ") + host + QStringLiteral("..."));
        HostEntry found;
        if (LookupHostByName(name, &found) != 0 || found.addresses.isEmpty()) {
            m_controller.QueueResult(ListScanFailureRow(QStringLiteral("No IP Address Found"), QString(), name), 1);
            return;
        }
        target = found.addresses.first();
        host = InetNtoa(target);
        dns = name;
    } else if (m_controller.OptionState().Get(&Options::m_listDns)) {
        m_controller.PostStatus(QStringLiteral("Looking up DNS name for ") + host + QStringLiteral("..."));
        HostEntry found;
        dns = LookupHostByAddr(target, &found) == 0 ? found.name : QStringLiteral("No DNS Name Found");
    }

    const uint8_t data[kRequestSize] = {0, 0};
    alignas(8) uint8_t replyBuffer[kReplySize];
    const EchoReply& reply = *reinterpret_cast<const EchoReply*>(replyBuffer);
    const uint32_t timeout = uint32_t(std::max(0, m_job.timeoutSeconds)) * 1000u;
    for (int attempt = 1; attempt <= m_job.packets; ++attempt) {
        m_controller.PostStatus(QStringLiteral("Pinging ") + host + QStringLiteral("..."));
        std::memset(replyBuffer, 0, sizeof replyBuffer);
        const uint32_t replies = IcmpSendEcho(m_controller.EchoHandleSlot().load(), target, data, kRequestSize,
                                              nullptr, replyBuffer, kReplySize, timeout);
        // An answer from anyone but the target (a router's error) is no answer.
        if (replies > 0 && reply.address == target) {
            if (!m_job.showFailuresOnly)
                m_controller.QueueResult(ListScanAnswerRow(host, reply.roundTripTime, dns), 0);
            return;
        }
        if (attempt == m_job.packets)
            m_controller.QueueResult(ListScanFailureRow(host, QStringLiteral("Timeout"), dns), 1);
        if (runs.cancelRequested || runs.appClosing)
            return;
    }
}
