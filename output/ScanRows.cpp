/*
 * Builds the scan rows by choosing a string table template and filling it with cells that are
 * escaped here, so callers pass raw text.
 */
#include "output/ScanRows.h"

#include "output/RtfEscape.h"
#include "output/TextFormat.h"
#include "resources/StringTable.h"

namespace {

const QString kUnanswered = QStringLiteral("----");
// The blank in front is the template's own spacing of this text.
const QString kNoName = QStringLiteral(" No DNS Name Found");

} // namespace

QString ListScanAnswerRow(const QString& host, uint32_t roundTripTime, const QString& dns)
{
    return FillTemplate(kTplScanRowDns, {RtfEscape(host), roundTripTime, RtfEscape(dns)});
}

// The second cell is text, not a time, so a failure can say something in the place of the
// round-trip time.
QString ListScanFailureRow(const QString& first, const QString& second, const QString& dns)
{
    return FillTemplate(kTplScanFailRowDns, {RtfEscape(first), RtfEscape(second), RtfEscape(dns)});
}

// Two choices pick one of six templates: answered or not, and the DNS column. The time is ignored
// for an unanswered address, and `name` is read only for the Name column.
QString SeqScanRow(bool answered, const QString& address, uint32_t roundTripTime, SeqScanDnsColumn dns,
                   const QString& name)
{
    const QString a = RtfEscape(address);
    switch (dns) {
    case SeqScanDnsColumn::None:
        return answered ? FillTemplate(kTplScanRow, {a, roundTripTime})
                        : FillTemplate(kTplScanFailRow, {a, kUnanswered});
    case SeqScanDnsColumn::Name:
        return answered ? FillTemplate(kTplScanRowDns, {a, roundTripTime, RtfEscape(name)})
                        : FillTemplate(kTplScanFailRowDns, {a, kUnanswered, RtfEscape(name)});
    case SeqScanDnsColumn::NoName:
        return answered ? FillTemplate(kTplScanRowNoName, {a, roundTripTime, kNoName})
                        : FillTemplate(kTplScanFailRowNoName, {a, kUnanswered, kNoName});
    }
    return {};
}
