/*
 * Holds the program's options as constant data: one table in load order with type, default, box
 * limits, control and correction, and a second list of names in save order. Three small constexpr
 * builders fill in the fields that a kind of option does not use. The accessors give out views of
 * these static arrays, so spans and pointers stay valid for the whole run and nobody needs to free
 * them.
 */
#include "settings/OptionTable.h"

#include <algorithm>
#include <array>

namespace {

using enum OptionType;
using enum OptionSource;
using K = BoxCorrectionKind;
using P = OptionPane;

// The type says how the value is stored, not how it looks: some check boxes pass Int in place of
// the default Bool. Zero spin bounds make HasSpin false.
constexpr OptionDef Check(OptionPane pane, QStringView name, int defaultValue, int control,
                           OptionSource source = Control, OptionType type = Bool)
{
    return OptionDef{name, type, defaultValue, {}, 0, 0, 0, pane, control, source, K::None, false};
}

// The spin range and the correction are separate and may differ: Packets spins from 0, but its
// correction turns a 0 into 1. limit counts characters, not the value. clampAtLoad is set for the
// two scan timeouts, whose stored values are brought into 0..99 when read.
constexpr OptionDef Number(OptionPane pane, QStringView name, int defaultValue, int spinMin, int spinMax,
                            int limit, int control, OptionSource source, K correction,
                            bool clampAtLoad = false)
{
    return OptionDef{name, Int, defaultValue, {}, spinMin, spinMax, limit,
                      pane, control, source, correction, clampAtLoad};
}

// A limit of 0 lets the box take text of any length, as for the log file name; the integer default
// stays 0 and unused.
constexpr OptionDef TextBox(OptionPane pane, QStringView name, QStringView defaultValue, int limit, int control,
                          OptionSource source, K correction = K::None)
{
    return OptionDef{name, Text, 0, defaultValue, 0, 0, limit,
                      pane, control, source, correction, false};
}

// The order of the rows is the load order, so the pane comments are only a rough guide: "Sort"
// stands among the ping rows although its control is on the Other pane. The names are the keys in
// the store, and renaming one means that a value saved under the old name is no longer found.
constexpr std::array kOptions = {
    // ListScan pane
    Check(P::ListScan, u"ListScanAutoSort", 0, 1140),
    Check(P::ListScan, u"ListDNS", 0, 1156),
    Check(P::ListScan, u"ListScanShowFail", 0, 1139),
    Number(P::ListScan, u"ListScanPackets", 1, 1, 99, 2, 1148, Control, K::ListScanPackets),
    Number(P::ListScan, u"ListScanTimeout20", 2, 1, 99, 2, 1145, Control, K::ListScanTimeout, true),
    // SeqScan pane
    Check(P::SeqScan, u"SeqScanAutoSort", 0, 1158, Control, Int),
    TextBox(P::SeqScan, u"SeqScanStart1", u"", 3, 1119, OptionState, K::Octet),
    TextBox(P::SeqScan, u"SeqScanStart2", u"", 3, 1120, OptionState, K::Octet),
    TextBox(P::SeqScan, u"SeqScanStart3", u"", 3, 1121, OptionState, K::Octet),
    TextBox(P::SeqScan, u"SeqScanStart4", u"", 3, 1122, OptionState, K::Octet),
    TextBox(P::SeqScan, u"SeqScanEnd3", u"", 3, 1123, OptionState, K::Octet),
    TextBox(P::SeqScan, u"SeqScanEnd4", u"", 3, 1124, OptionState, K::Octet),
    Number(P::SeqScan, u"SeqScanPackets", 1, 1, 99, 2, 1135, OptionState, K::SeqScanPackets),
    Number(P::SeqScan, u"SeqScanTimeout20", 2, 1, 99, 2, 1144, OptionState, K::SeqScanTimeout, true),
    Check(P::SeqScan, u"SeqScanShowFail", 0, 1134, OptionState, Int),
    Check(P::SeqScan, u"SeqDNS", 0, 1155, OptionState, Int),
    // Ping/TraceRoute pane
    TextBox(P::Ping, u"Ping String", DefaultPingString, 5000, 1048, Control),
    Number(P::Ping, u"Packets", 5, 0, 5000, 4, 1088, Control, K::Packets),
    Number(P::Ping, u"Timeout", 5, 0, 99, 2, 1010, Control, K::Timeout),
    Number(P::Ping, u"Hops", 30, 0, 255, 2, 1079, Control, K::Hops),
    Check(P::Ping, u"Verbose", 1, 1033, Control, Int),
    Check(P::Ping, u"Statistics", 1, 1077, Control, Int),
    Check(P::Ping, u"Beep", 0, 1078),
    Check(P::Ping, u"Fragment", 0, 1038),
    Check(P::Ping, u"RetData", 0, 1080),
    Check(P::Ping, u"TraceDNS", 0, 1040),
    Check(P::Other, u"Sort", 0, 1050),
    Check(P::Ping, u"ContPing", 0, 1004),
    Number(P::Ping, u"ContPingInterval", 2, 1, 99, 2, 1005, Control, K::ContPingInterval),
    // Log pane
    Check(P::Log, u"Log Check", 0, 1044),
    TextBox(P::Log, u"Log String", DefaultLogString, 0, 1027, OptionState),
    // ISPinger pane
    TextBox(P::ISPinger, u"ISPAddress", u"", 0, 1070, Control),
    Number(P::ISPinger, u"ISPInterval", 10, 1, 999, 3, 1043, Control, K::ISPInterval),
    // Other pane
    Check(P::Other, u"AutoSort", 0, 1050),
    Check(P::Other, u"RadioSort", 0, 1087),
    Check(P::Other, u"Warn Current", 1, 1082),
    Number(P::Other, u"PurgeStatus", 1, 1, 5, 1, 1002, Control, K::PurgeStatus),
    Number(P::Other, u"PurgeLog", 4, 1, 99, 2, 1020, Control, K::PurgeLog),
    Check(P::Other, u"StartISP", 0, 1108),
    Check(P::Other, u"StartTask", 0, 1107),
};

// The size is taken from kOptions, so a name too many does not compile, but a name too few does:
// the last element is then an empty view, which FindOption answers with nullptr. Add each new
// option to both arrays. The two orders differ on purpose of the format, for instance "Hops" is
// loaded before "Verbose" but saved after "Sort".
constexpr std::array<QStringView, kOptions.size()> kSaveOrder = {
    u"Ping String", u"Packets", u"Timeout", u"Verbose", u"Statistics", u"Beep",
    u"Fragment", u"RetData", u"TraceDNS", u"Sort", u"Hops", u"ContPing",
    u"ContPingInterval", u"Log String", u"Log Check", u"ListScanPackets",
    u"ListScanTimeout20", u"ListDNS", u"ListScanAutoSort", u"ListScanShowFail",
    u"SeqScanStart1", u"SeqScanStart2", u"SeqScanStart3", u"SeqScanStart4",
    u"SeqScanEnd3", u"SeqScanEnd4", u"SeqScanPackets", u"SeqScanTimeout20",
    u"SeqScanShowFail", u"SeqDNS", u"SeqScanAutoSort",
    u"ISPAddress", u"ISPInterval", u"AutoSort", u"RadioSort", u"Warn Current",
    u"PurgeStatus", u"PurgeLog", u"StartISP", u"StartTask",
};

}  // namespace

std::span<const OptionDef> OptionTable()
{
    return kOptions;
}

// A linear search that returns the first match, so the names in the table must stay unique. The
// pointer leads into the table itself; check it for nullptr before use.
const OptionDef* FindOption(QStringView name)
{
    const auto found = std::find_if(kOptions.begin(), kOptions.end(),
                                    [name](const OptionDef& option) { return option.m_name == name; });
    return found == kOptions.end() ? nullptr : &*found;
}

std::span<const QStringView> OptionSaveOrder()
{
    return kSaveOrder;
}
