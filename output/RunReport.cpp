/*
 * Turns one run event into finished RTF fragments. ReportFragments visits the event, the Format
 * overload for its type picks the wording and the style, and One wraps the result. Wording comes
 * from literals here or from string table templates that FillTemplate fills. Host names and error
 * texts must pass RtfEscape exactly once: here, or in ScanRows.cpp for the scan rows. No state is
 * kept between calls, so the moment shown in a row comes only from the `now` passed in.
 */
#include "output/RunReport.h"

#include "output/LookupReport.h"
#include "output/ReportTime.h"
#include "output/RtfEscape.h"
#include "output/ScanRows.h"
#include "output/TextFormat.h"
#include "platform/InetAddr.h"
#include "resources/StringTable.h"

namespace {

using namespace RunEvents;

using Fragments = QList<ReportFragment>;

// Wraps a single row. With an argument, the text is still a format whose %s is filled later;
// without one, the text is final and its percent signs stay as they are. Text that has already
// been filled or joined therefore goes in without an argument.
Fragments One(QString text, ResultStyle style, QString argument = QString())
{
    return {ReportFragment{std::move(text), std::move(argument), style}};
}

// Each text for a single target ends in a blank because the target follows directly; the two scan
// texts have none, since Format adds no target to them.
QString HeadingText(Heading::Kind kind)
{
    switch (kind) {
    case Heading::Kind::Ping: return QStringLiteral("Starting ping to ");
    case Heading::Kind::ContinuousPing: return QStringLiteral("Starting continuous ping to ");
    case Heading::Kind::Trace: return QStringLiteral("Starting trace to ");
    case Heading::Kind::Lookup: return QStringLiteral("Starting lookup on ");
    case Heading::Kind::ListScan: return QStringLiteral("Starting List Scan");
    case Heading::Kind::SeqScan: return QStringLiteral("Starting Sequence Scan");
    }
    return {};
}

// The empty event gives no fragment at all, which differs from a fragment with empty text.
Fragments Format(const std::monostate&, const QDateTime&)
{
    return {};
}

// Joins the target into the text instead of passing it as an argument, so a percent sign in it is
// never read as a conversion. A ping to "host" reads "Starting ping to host - " and then the time.
Fragments Format(const Heading& e, const QDateTime& now)
{
    // A scan covers many addresses, so its target is left out of the heading even when the event
    // carries one.
    const bool scan = e.kind == Heading::Kind::ListScan || e.kind == Heading::Kind::SeqScan;
    const QString heading = HeadingText(e.kind) + (scan ? QString() : RtfEscape(e.target)) + QStringLiteral(" - ");
    return One(QStringLiteral(" \\par {") + heading + ReportTimeText(now) + QStringLiteral("} \\par }"),
               ResultStyle::Bold);
}

// The headings take no values, so they are loaded as they stand and not sent through FillTemplate;
// a percent sign in one needs no doubling.
Fragments Format(const TableHeading& e, const QDateTime&)
{
    switch (e.table) {
    case TableHeading::Table::Ping: return One(LoadString(kTplPingHeading), ResultStyle::Heading);
    case TableHeading::Table::Trace: return One(LoadString(kTplTraceHeading), ResultStyle::Heading);
    case TableHeading::Table::TraceDns: return One(LoadString(kTplTraceHeadingDns), ResultStyle::Heading);
    case TableHeading::Table::Scan: return One(LoadString(kTplScanHeading), ResultStyle::Heading);
    case TableHeading::Table::ScanDns: return One(LoadString(kTplScanHeadingDns), ResultStyle::Heading);
    }
    return {};
}

// The host travels as the fragment's argument and is put in place of %s by FillResultText, so it
// has to be escaped here already.
Fragments Format(const LookingUpName& e, const QDateTime&)
{
    return One(QStringLiteral("\\par {Looking up IP Address for '%s'....}\\par}"), ResultStyle::Unchanged,
               RtfEscape(e.host));
}

// The three moments share the wording but not the RTF around it: StartByName opens with a
// paragraph break of its own, the other two go on from where the text stands.
Fragments Format(const LookupFailed& e, const QDateTime&)
{
    const QString error = RtfEscape(e.errorText);
    switch (e.when) {
    case LookupFailed::When::Answered:
        return One(QStringLiteral("{Host lookup failed (%s)} \\par }"), ResultStyle::Red, error);
    case LookupFailed::When::StartByName:
        return One(QStringLiteral(" \\par Host lookup failed (%s)\\par }"), ResultStyle::Red, error);
    case LookupFailed::When::StartByAddress:
        return One(QStringLiteral("Host lookup failed (%s)\\par }"), ResultStyle::Red, error);
    }
    return {};
}

// Only the Failed outcome has an error text to show; the other two are fixed lines without an
// argument.
Fragments Format(const LookupCancel& e, const QDateTime&)
{
    switch (e.outcome) {
    case LookupCancel::Outcome::Canceled:
        return One(QStringLiteral("{Host lookup canceled.} \\par }"), ResultStyle::Red);
    case LookupCancel::Outcome::Failed:
        return One(QStringLiteral(" \\par {\"Cancel host lookup\" failed (%s).} \\par }"), ResultStyle::Red,
                   RtfEscape(e.errorText));
    case LookupCancel::Outcome::NoneInProgress:
        return One(QStringLiteral(" \\par {No host lookup in progress.} \\par }"), ResultStyle::Red);
    }
    return {};
}

// The one event here that can give several fragments: one for each row, in the order
// LookupReportRows returns them. The rows carry no argument, so a percent sign in them stays
// literal.
Fragments Format(const LookupReport& e, const QDateTime&)
{
    Fragments fragments;
    for (QString& row : LookupReportRows(e.entry))
        fragments.push_back({std::move(row), QString(), ResultStyle::Unchanged});
    return fragments;
}

// The closing notices reuse NoticeText and add only the paragraph end. The two canceling notices
// have their own literals, so a change of wording in NoticeText does not reach them.
Fragments Format(const Notice& e, const QDateTime&)
{
    switch (e.kind) {
    case Notice::Kind::CancelingPing: return One(QStringLiteral("{Canceling ping...} \\par }"), ResultStyle::Red);
    case Notice::Kind::CancelingTrace: return One(QStringLiteral("{Canceling trace...} \\par }"), ResultStyle::Red);
    case Notice::Kind::ClosingPing:
    case Notice::Kind::ClosingTrace:
    case Notice::Kind::ClosingSeqScan:
    case Notice::Kind::ClosingListScan: return One(NoticeText(e.kind) + QStringLiteral("\\par }"), ResultStyle::Red);
    }
    return {};
}

// The order of the values must match the order of the conversions in the template, as FormatText
// hands them out by position and not by name.
Fragments Format(const PingReply& e, const QDateTime&)
{
    return One(FillTemplate(kTplPingRow, {e.packet, InetNtoa(e.address), e.roundTripMs, e.ttl, e.bytes}),
               ResultStyle::Unchanged);
}

Fragments Format(const ReturnedData& e, const QDateTime&)
{
    return One(FillTemplate(kTplReturnedData, {RtfEscape(e.data)}), ResultStyle::Unchanged);
}

// The address goes in as the argument. A continuous ping shows the row in the unchanged style, a
// single one in red.
Fragments Format(const WrongHost& e, const QDateTime&)
{
    return One(QStringLiteral("{ERROR - HOST %s RESPONDED} \\par }"),
               e.continuous ? ResultStyle::Unchanged : ResultStyle::Red, InetNtoa(e.address));
}

// The three tables differ only in the template; a table that is neither Ping nor Trace takes the
// TraceDns row. The EchoStatus style is passed on by name, so the look is decided where styles are
// applied.
Fragments Format(const EchoStatus& e, const QDateTime&)
{
    const int row = e.table == EchoStatus::Table::Ping    ? kTplStatusRowPing
                    : e.table == EchoStatus::Table::Trace ? kTplStatusRowTrace
                                                          : kTplStatusRowTraceDns;
    return One(FillTemplate(row, {e.number, RtfEscape(e.text)}), ResultStyle::EchoStatus);
}

// Canceled and unsuccessful pings are bold red, while a host not reached by a trace is plain bold
// like a success. Blank still gives a fragment, which holds only a paragraph end.
Fragments Format(const EndLine& e, const QDateTime&)
{
    switch (e.kind) {
    case EndLine::Kind::PingCanceled: return One(QStringLiteral("{Ping canceled} \\par }"), ResultStyle::BoldRed);
    case EndLine::Kind::PingSuccessful: return One(QStringLiteral("{Ping Successful} \\par }"), ResultStyle::Bold);
    case EndLine::Kind::PingUnsuccessful:
        return One(QStringLiteral("{Ping Unsuccessful} \\par }"), ResultStyle::BoldRed);
    case EndLine::Kind::TraceCanceled: return One(QStringLiteral("{Trace canceled} \\par }"), ResultStyle::BoldRed);
    case EndLine::Kind::HostReached: return One(QStringLiteral("{Host reached} \\par }"), ResultStyle::Bold);
    case EndLine::Kind::HostNotReached: return One(QStringLiteral("{Host not reached.} \\par }"), ResultStyle::Bold);
    case EndLine::Kind::Blank: return One(QStringLiteral(" \\par }"), ResultStyle::Unchanged);
    }
    return {};
}

Fragments Format(const NotContacted& e, const QDateTime&)
{
    return One(QStringLiteral("{%s could not be contacted.} \\par }"), ResultStyle::Red, RtfEscape(e.host));
}

// Shows the share of lost packets, for example 4 sent and 3 received: 100.0 / 4 * (4 - 3) = 25.
Fragments Format(const PacketLoss& e, const QDateTime&)
{
    // Without a packet sent there is no share to compute: the row is left out, which also keeps
    // the division from a zero divisor.
    if (e.sent == 0)
        return {};
    const double loss = (100.0 / e.sent) * double(e.sent - e.received);
    // The percent sign is passed as a value of its own; inserted values are not scanned again, so
    // it needs no doubling.
    return One(FillTemplate(kTplPacketLoss, {e.received, e.sent, loss, QStringLiteral("%")}), ResultStyle::Unchanged);
}

Fragments Format(const RoundTrip& e, const QDateTime&)
{
    return One(FillTemplate(kTplRoundTrip, {e.maximum, e.minimum, e.average}), ResultStyle::Unchanged);
}

// The column layout depends on the DNS state, so each state has its own template. NoName fills the
// name cell with a fixed text, while None has no name cell at all.
Fragments Format(const TraceHop& e, const QDateTime&)
{
    const QString dotted = InetNtoa(e.address);
    switch (e.dns) {
    case TraceHop::Dns::Name:
        return One(FillTemplate(kTplTraceRowDns, {e.hop, dotted, e.roundTripMs, RtfEscape(e.name)}),
                   ResultStyle::Unchanged);
    case TraceHop::Dns::NoName:
        return One(FillTemplate(kTplTraceRowNoName, {e.hop, dotted, e.roundTripMs, QStringLiteral("No DNS Name Found")}),
                   ResultStyle::Unchanged);
    case TraceHop::Dns::None:
        return One(FillTemplate(kTplTraceRow, {e.hop, dotted, e.roundTripMs}), ResultStyle::Unchanged);
    }
    return {};
}

// The host and the DNS text go on unescaped because ListScanAnswerRow escapes them; escaping here
// too would show the escapes in the row.
Fragments Format(const ListScanAnswer& e, const QDateTime&)
{
    return One(ListScanAnswerRow(e.host, e.roundTripMs, e.dns), ResultStyle::Unchanged);
}

// As with the answers, the three cells are escaped by the row function and must arrive raw.
Fragments Format(const ListScanFailure& e, const QDateTime&)
{
    return One(ListScanFailureRow(e.first, e.second, e.dns), ResultStyle::Red);
}

// The event type and the row function share a name, so both are written with their scope. Address
// and name are passed raw, as the function escapes them.
Fragments Format(const RunEvents::SeqScanRow& e, const QDateTime&)
{
    using Dns = RunEvents::SeqScanRow::Dns;
    // Translates the event's DNS state into the column type of ScanRows.h, which does not know the
    // run events. A state other than Name or NoName becomes None.
    const SeqScanDnsColumn column = e.dns == Dns::Name     ? SeqScanDnsColumn::Name
                                    : e.dns == Dns::NoName ? SeqScanDnsColumn::NoName
                                                                       : SeqScanDnsColumn::None;
    return One(::SeqScanRow(e.answered, e.address, e.roundTripMs, column, e.name),
               e.answered ? ResultStyle::Unchanged : ResultStyle::Red);
}

// `now` is the moment of formatting, so the fragments should be made when the scan ends. A
// canceled scan differs in the wording only, not in the style.
Fragments Format(const ScanEnd& e, const QDateTime& now)
{
    const QString name = e.scan == ScanEnd::Scan::ListScan ? QStringLiteral("ListScan") : QStringLiteral("Sequence Scan");
    return One(QStringLiteral("{") + name + (e.canceled ? QStringLiteral(" canceled - ") : QStringLiteral(" ended - ")) +
                   ReportTimeText(now) + QStringLiteral("} \\par }"),
               ResultStyle::Bold);
}

// The server is escaped once in front of the switch and must not be escaped again in a case. Lines
// with values are joined or filled here at once, because a fragment has room for one argument
// only.
Fragments Format(const ISPingerLine& e, const QDateTime&)
{
    using Kind = ISPingerLine::Kind;
    const QString server = RtfEscape(e.server);
    switch (e.kind) {
    case Kind::FindingAddress:
        return One(QStringLiteral(" \\par {ISPinger is finding IP address for ") + server + QStringLiteral("...} \\par}"),
                   ResultStyle::Unchanged);
    case Kind::LookupNotStarted:
        return One(QStringLiteral(" \\par {ISPinger server host lookup failed. Check your Winsock setup. \\par}"),
                   ResultStyle::Red);
    case Kind::Activated:
        return One(QStringLiteral(" \\par {ISPinger activated - pinging ") + server + QStringLiteral(".} \\par}"),
                   ResultStyle::Unchanged);
    case Kind::ActivatedByName:
        return One(QStringLiteral("{ISPinger activated - pinging ") + server + QStringLiteral(" [") +
                       InetNtoa(e.address) + QStringLiteral("].} \\par}"),
                   ResultStyle::Unchanged);
    case Kind::LookupFailed:
        return One(QStringLiteral(" \\par {ISPinger server lookup failed.} \\par}"), ResultStyle::Red);
    case Kind::LookupCanceled:
        return One(QStringLiteral(" \\par {ISPinger host lookup canceled - ISPinger inactive.} \\par }"),
                   ResultStyle::Red);
    case Kind::Stopped:
        // Filled here by FormatText: a rate of 98 gives "98%", the sign coming from the second
        // value. The result goes on without an argument, so that sign is not taken for a
        // conversion later.
        return One(FormatText(QStringLiteral(" \\par {ISPinger stopped - %d%s ping success rate to %s.} \\par }"),
                              {e.successRate, "%", server}),
                   ResultStyle::Unchanged);
    case Kind::ShuttingDown:
        return One(QStringLiteral(" \\par {Shutting down ISPinger... \\par }"), ResultStyle::Red);
    }
    return {};
}

// The error text is joined in, not passed as an argument, so percent signs in a system message
// stay as they are.
Fragments Format(const WinsockError& e, const QDateTime&)
{
    return One(QStringLiteral("{") + RtfEscape(e.errorText) + QStringLiteral("} \\par }"), ResultStyle::Red);
}

} // namespace

// The overload is chosen at compile time from the type the event holds, so a new event type needs
// a Format of its own above. `now` is handed to all of them, though only headings and scan ends
// use it.
QList<ReportFragment> ReportFragments(const RunEvent& event, const QDateTime& now)
{
    return std::visit([&](const auto& e) { return Format(e, now); }, event);
}

// Plain words without RTF braces or paragraph marks, so they can be shown outside the Results
// text; Format adds the RTF for the closing notices.
QString NoticeText(RunEvents::Notice::Kind kind)
{
    switch (kind) {
    case Notice::Kind::CancelingPing: return QStringLiteral("Canceling ping...");
    case Notice::Kind::CancelingTrace: return QStringLiteral("Cancelling trace...");
    case Notice::Kind::ClosingPing: return QStringLiteral("Exiting...Shutting down ping operation first...");
    case Notice::Kind::ClosingTrace: return QStringLiteral("Exiting...Shutting down trace operation first...");
    case Notice::Kind::ClosingSeqScan: return QStringLiteral("Exiting...Shutting down SeqScan operation first...");
    case Notice::Kind::ClosingListScan: return QStringLiteral("Exiting...Shutting down ListScan operation first...");
    }
    return {};
}
