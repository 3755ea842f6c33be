#pragma once

#include "settings/OptionCorrections.h"

#include <QString>
#include <QStringView>

#include <span>

// The values of the "Options" section as data, in the order in which they are loaded.

enum class OptionType { Bool, Int, Text };

// Where the value written at close comes from: the control that shows it, or the
// option state that the control's handlers keep.
enum class OptionSource { Control, OptionState };

// The option pane whose control shows the value.
enum class OptionPane { ListScan, SeqScan, Ping, Log, ISPinger, Other };

struct OptionDef
{
    QStringView m_name;  // value name in "Options"
    OptionType m_type;
    int m_defaultInt;          // Bool and Int
    QStringView m_defaultText; // Text
    int m_spinMinimum;         // spin range; both 0 when the box has no spin button
    int m_spinMaximum;
    int m_lengthLimit;         // most characters the box accepts; 0 for no limit
    OptionPane m_pane;
    int m_controlId;           // the control of m_pane that shows the value
    OptionSource m_savedFrom;
    BoxCorrectionKind m_correction;  // applied by the box on every change
    bool m_clampAtLoad;              // ClampScanTimeoutAtLoad when read

    bool HasSpin() const { return m_spinMinimum != 0 || m_spinMaximum != 0; }
};

// The packet data sent by default: product, author and a notice, 67 characters.
inline constexpr QStringView DefaultPingString =
    u"Korvex 2.0 by Dana Ostrel - this echo request is only a diagnostic.";
inline constexpr QStringView DefaultLogString = u"KVXlog.rtf";

// Every option, in load order.
std::span<const OptionDef> OptionTable();

// The option of that value name (exact, case-sensitive), or nullptr.
const OptionDef* FindOption(QStringView name);

// The value names in the order in which the options are written at close. "Sort"
// and "AutoSort" both come from the one check box 1050.
std::span<const QStringView> OptionSaveOrder();
