/*
 * Ties option value names to members of Options and moves values between that struct and the
 * settings store. The option table decides which names are loaded and which rules are made, the
 * save order decides the writing, and the type of the bound member picks the store call. Loading
 * and the number rules lead to the same number for the same stored value. Loading a full set,
 * changing single options by name and saving the set all look the member up in the one binding
 * table.
 */
#include "settings/OptionValues.h"

#include "settings/SettingsStore.h"
#include "settings/StoredValueRules.h"

#include <array>
#include <variant>

namespace {

using Member = std::variant<bool Options::*, int Options::*, QString Options::*>;

// One row of the table: the value name in the store and the member it fills. The variant's
// alternative tells whether the option is held as a bool, an int or a text.
struct Binding
{
    // A view of a string literal, which lives as long as the program, so the table owns no text.
    QStringView m_name;
    Member m_member;
};

// The name is the key written to the file and need not match the member's spelling:
// "ListScanTimeout20" fills m_listScanTimeout. The search stops at the first match, so a second
// row for the same name would have no effect.
const std::array kBindings = {
    Binding{u"ListScanAutoSort", &Options::m_listScanAutoSort},
    Binding{u"ListDNS", &Options::m_listDns},
    Binding{u"ListScanShowFail", &Options::m_listScanShowFail},
    Binding{u"ListScanPackets", &Options::m_listScanPackets},
    Binding{u"ListScanTimeout20", &Options::m_listScanTimeout},
    Binding{u"SeqScanAutoSort", &Options::m_seqScanAutoSort},
    Binding{u"SeqScanStart1", &Options::m_seqScanStart1},
    Binding{u"SeqScanStart2", &Options::m_seqScanStart2},
    Binding{u"SeqScanStart3", &Options::m_seqScanStart3},
    Binding{u"SeqScanStart4", &Options::m_seqScanStart4},
    Binding{u"SeqScanEnd3", &Options::m_seqScanEnd3},
    Binding{u"SeqScanEnd4", &Options::m_seqScanEnd4},
    Binding{u"SeqScanPackets", &Options::m_seqScanPackets},
    Binding{u"SeqScanTimeout20", &Options::m_seqScanTimeout},
    Binding{u"SeqScanShowFail", &Options::m_seqScanShowFail},
    Binding{u"SeqDNS", &Options::m_seqDns},
    Binding{u"Ping String", &Options::m_pingString},
    Binding{u"Packets", &Options::m_packets},
    Binding{u"Timeout", &Options::m_timeout},
    Binding{u"Hops", &Options::m_hops},
    Binding{u"Verbose", &Options::m_verbose},
    Binding{u"Statistics", &Options::m_statistics},
    Binding{u"Beep", &Options::m_beep},
    Binding{u"Fragment", &Options::m_fragment},
    Binding{u"RetData", &Options::m_retData},
    Binding{u"TraceDNS", &Options::m_traceDns},
    Binding{u"Sort", &Options::m_sort},
    Binding{u"ContPing", &Options::m_contPing},
    Binding{u"ContPingInterval", &Options::m_contPingInterval},
    Binding{u"Log Check", &Options::m_logCheck},
    Binding{u"Log String", &Options::m_logString},
    Binding{u"ISPAddress", &Options::m_ispAddress},
    Binding{u"ISPInterval", &Options::m_ispInterval},
    Binding{u"AutoSort", &Options::m_autoSort},
    Binding{u"RadioSort", &Options::m_radioSort},
    Binding{u"Warn Current", &Options::m_warnCurrent},
    Binding{u"PurgeStatus", &Options::m_purgeStatus},
    Binding{u"PurgeLog", &Options::m_purgeLog},
    Binding{u"StartISP", &Options::m_startIsp},
    Binding{u"StartTask", &Options::m_startTask},
};

// The name must be in the table. After the loop the behaviour is undefined, so an unknown name
// gives no error that a caller could test for.
const Binding& BindingOf(QStringView name)
{
    for (const Binding& binding : kBindings) {
        if (binding.m_name == name)
            return binding;
    }
    // The table and the bindings list the same names; a test keeps them in step.
    Q_UNREACHABLE();
}

const QString& Section()
{
    return StoreSection::Options;
}

// A stored number as the option state takes it.
int NumberAsUsed(const OptionDef& option, const Member& member, int value)
{
    // The member's type is asked before the option's type. A stored 2 therefore turns a bool
    // member on, while a Bool option held in an int member gets 0 for the same 2.
    if (std::holds_alternative<bool Options::*>(member))
        return value != 0 ? 1 : 0;
    if (option.m_type == OptionType::Bool)
        return value == 1 ? 1 : 0;  // a radio pair: only 1 checks the second button
    // The clamp comes before the box correction, which then works on the clamped number.
    if (option.m_clampAtLoad)
        value = ClampScanTimeoutAtLoad(value);
    // The correction takes the text a box would show, so the number becomes a string first; only
    // the corrected number is kept.
    if (option.m_correction != BoxCorrectionKind::None)
        value = CorrectNumberBox(option.m_correction, QString::number(value)).m_value;
    return value;
}

}  // namespace

Options LoadOptionValues(const SettingsStore& store)
{
    Options values;
    for (const OptionDef& option : OptionTable()) {
        const QString name = option.m_name.toString();
        const Member member = BindingOf(option.m_name).m_member;
        if (auto flag = std::get_if<bool Options::*>(&member)) {
            // Gives the same outcome as the bool case of NumberAsUsed, so this load and
            // OptionNumberRules agree on check boxes.
            values.*(*flag) = store.ReadInt(Section(), name, option.m_defaultInt) != 0;
        } else if (auto number = std::get_if<int Options::*>(&member)) {
            // A missing value takes this path too, so its default is clamped and corrected like a
            // stored number.
            values.*(*number) = NumberAsUsed(option, member, store.ReadInt(Section(), name, option.m_defaultInt));
        } else {
            values.*std::get<QString Options::*>(member) =
                store.ReadText(Section(), name, option.m_defaultText.toString());
        }
    }
    return values;
}

QList<StoredNumberRule> OptionNumberRules()
{
    QList<StoredNumberRule> rules;
    for (const OptionDef& option : OptionTable()) {
        const Member member = BindingOf(option.m_name).m_member;
        if (std::holds_alternative<QString Options::*>(member))
            continue;
        // The rule keeps a reference to the table's entry, so the entry must outlive the rules.
        // The member pointer is a local of this loop step and is captured by copy.
        rules.append({Section(), option.m_name.toString(), option.m_defaultInt,
                      [&option, member](const SettingsStore&, int stored) {
                          return NumberAsUsed(option, member, stored);
                      }});
    }
    return rules;
}

QList<StoredTextRule> OptionTextRules()
{
    QList<StoredTextRule> rules;
    for (const OptionDef& option : OptionTable()) {
        // Chosen by the kind of correction, not by the member's type, so the other text options
        // get no rule.
        if (option.m_correction != BoxCorrectionKind::Octet)
            continue;
        rules.append({Section(), option.m_name.toString(), [](const QString& stored) {
                          // The field checks its text again after every rewrite ("0300" -> "300" -> "30").
                          OctetCorrection corrected = CorrectOctetField(stored);
                          // Ends at the first pass that rewrites nothing. The limit of eight
                          // further passes keeps a correction that went on changing its own result
                          // from looping forever.
                          for (int pass = 0; corrected.m_rewrite && pass < 8; ++pass)
                              corrected = CorrectOctetField(corrected.m_text);
                          return corrected.m_text;
                      }});
    }
    return rules;
}

void CopyOptionValue(QStringView name, const Options& from, Options& to)
{
    // The visitor gets the pointer with its exact type, so one lambda copies bools, numbers and
    // texts alike.
    std::visit([&](auto member) { to.*member = from.*member; }, BindingOf(name).m_member);
}

// For a bool or int option only: std::get throws std::bad_variant_access when the name belongs to
// a text option. The number is stored as given, without the clamp or correction that loading
// applies.
void SetOptionValue(QStringView name, int value, Options& to)
{
    const Member member = BindingOf(name).m_member;
    if (auto flag = std::get_if<bool Options::*>(&member))
        to.*(*flag) = value != 0;
    else
        to.*std::get<int Options::*>(member) = value;
}

// For a text option only; a name bound to a bool or int member throws std::bad_variant_access.
void SetOptionValue(QStringView name, const QString& value, Options& to)
{
    to.*std::get<QString Options::*>(BindingOf(name).m_member) = value;
}

bool SaveOptionValues(SettingsStore& store, const Options& values)
{
    bool written = true;
    {
        // The inner block ends the batch before the Sync below. While a batch is open, Sync writes
        // nothing and only tells whether the store is writable.
        SettingsStore::Batch batch(store);
        for (const QStringView name : OptionSaveOrder()) {
            // One check box shows both "Sort" and "AutoSort".
            const Member member =
                name == u"Sort" ? Member(&Options::m_autoSort) : BindingOf(name).m_member;
            const QString valueName = name.toString();
            // The &= evaluates the write even when an earlier one failed, so one refused value
            // does not keep the later ones from being saved.
            if (auto flag = std::get_if<bool Options::*>(&member))
                written &= store.WriteInt(Section(), valueName, values.*(*flag) ? 1 : 0);
            else if (auto number = std::get_if<int Options::*>(&member))
                written &= store.WriteInt(Section(), valueName, values.*(*number));
            else
                written &= store.WriteText(Section(), valueName,
                                           values.*std::get<QString Options::*>(member));
        }
    }
    // Writes inside a batch report success before the file is touched, so this Sync is what shows
    // whether the file could be written.
    return written && store.Sync();
}
