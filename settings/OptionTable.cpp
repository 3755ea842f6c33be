#include "settings/OptionTable.h"

#include <algorithm>
#include <array>

namespace {

using enum OptionType;
using enum OptionSource;
using K = BoxCorrectionKind;

constexpr OptionDef Check(QStringView name, int defaultValue, int control,
                           OptionSource source = Control, OptionType type = Bool)
{
    return OptionDef{name, type, defaultValue, {}, 0, 0, 0, control, source, K::None, false};
}

constexpr OptionDef Number(QStringView name, int defaultValue, int spinMin, int spinMax,
                            int limit, int control, OptionSource source, K correction,
                            bool clampAtLoad = false)
{
    return OptionDef{name, Int, defaultValue, {}, spinMin, spinMax, limit,
                      control, source, correction, clampAtLoad};
}

constexpr OptionDef TextBox(QStringView name, QStringView defaultValue, int limit, int control,
                          OptionSource source, K correction = K::None)
{
    return OptionDef{name, Text, 0, defaultValue, 0, 0, limit,
                      control, source, correction, false};
}

constexpr std::array kOptions = {
    // ListScan pane
    Check(u"ListScanAutoSort", 0, 1140),
    Check(u"ListDNS", 0, 1156),
    Check(u"ListScanShowFail", 0, 1139),
    Number(u"ListScanPackets", 1, 1, 99, 2, 1148, Control, K::ListScanPackets),
    Number(u"ListScanTimeout20", 2, 1, 99, 2, 1145, Control, K::ListScanTimeout, true),
    // SeqScan pane
    Check(u"SeqScanAutoSort", 0, 1158, Control, Int),
    TextBox(u"SeqScanStart1", u"", 3, 1119, OptionState, K::Octet),
    TextBox(u"SeqScanStart2", u"", 3, 1120, OptionState, K::Octet),
    TextBox(u"SeqScanStart3", u"", 3, 1121, OptionState, K::Octet),
    TextBox(u"SeqScanStart4", u"", 3, 1122, OptionState, K::Octet),
    TextBox(u"SeqScanEnd3", u"", 3, 1123, OptionState, K::Octet),
    TextBox(u"SeqScanEnd4", u"", 3, 1124, OptionState, K::Octet),
    Number(u"SeqScanPackets", 1, 1, 99, 2, 1135, OptionState, K::SeqScanPackets),
    Number(u"SeqScanTimeout20", 2, 1, 99, 2, 1144, OptionState, K::SeqScanTimeout, true),
    Check(u"SeqScanShowFail", 0, 1134, OptionState, Int),
    Check(u"SeqDNS", 0, 1155, OptionState, Int),
    // Ping/TraceRoute pane
    TextBox(u"Ping String", DefaultPingString, 5000, 1048, Control),
    Number(u"Packets", 5, 0, 5000, 4, 1088, Control, K::Packets),
    Number(u"Timeout", 5, 0, 99, 2, 1010, Control, K::Timeout),
    Number(u"Hops", 30, 0, 255, 2, 1079, Control, K::Hops),
    Check(u"Verbose", 1, 1033, Control, Int),
    Check(u"Statistics", 1, 1077, Control, Int),
    Check(u"Beep", 0, 1078),
    Check(u"Fragment", 0, 1038),
    Check(u"RetData", 0, 1080),
    Check(u"TraceDNS", 0, 1040),
    Check(u"Sort", 0, 1050),
    Check(u"ContPing", 0, 1004),
    Number(u"ContPingInterval", 2, 1, 99, 2, 1005, Control, K::ContPingInterval),
    // Log pane
    Check(u"Log Check", 0, 1044),
    TextBox(u"Log String", DefaultLogString, 0, 1027, OptionState),
    // ISPinger pane
    TextBox(u"ISPAddress", u"", 0, 1070, Control),
    Number(u"ISPInterval", 10, 1, 999, 3, 1043, Control, K::ISPInterval),
    // Other pane
    Check(u"AutoSort", 0, 1050),
    Check(u"RadioSort", 0, 1087),
    Check(u"Warn Current", 1, 1082),
    Number(u"PurgeStatus", 1, 1, 5, 1, 1002, Control, K::PurgeStatus),
    Number(u"PurgeLog", 4, 1, 99, 2, 1020, Control, K::PurgeLog),
    Check(u"StartISP", 0, 1108),
    Check(u"StartTask", 0, 1107),
};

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
