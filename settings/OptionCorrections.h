#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The corrections that the option boxes apply to their own text whenever it
// changes, typed or put there by the program (also when stored values are loaded).

enum class BoxCorrectionKind {
    None,
    Packets,           // 1088: 1..5000
    Timeout,           // 1010: 1..99
    Hops,              // 1079: 1..255
    ContPingInterval,  // 1005: first 2 characters, then 1..99
    PurgeStatus,       // 1002: 1..5
    PurgeLog,          // 1020: 1..99
    ListScanPackets,   // 1148: 1..99
    ListScanTimeout,   // 1145: 1..99
    SeqScanPackets,    // 1135: 1..99
    SeqScanTimeout,    // 1144: taken as it is, never rewritten
    ISPInterval,       // 1043: 1..999
    Octet,             // 1119..1124: the octet field rules
};

// The number in a box as a signed integer: leading blanks, an optional "-", decimal
// digits and nothing after them. Anything else, the empty text included, is 0; a
// number beyond the 32-bit range saturates.
int BoxNumber(QStringView text);

struct BoxCorrection
{
    QString m_text;          // what the box holds afterwards
    int m_value = 0;         // what the option takes
    bool m_rewrite = false;  // the box text must be replaced by m_text
    // m_text is the minimum put in for a text that held no number in the range (an
    // emptied box, 0, "-"): none of it was typed, so typing should replace it.
    bool m_standIn = false;
};

// A number box kept within minimum..maximum: a number above the range becomes the
// maximum; 0, an empty box, a negative number or a text that is no number becomes
// the minimum. A box within the range keeps its text as it is.
BoxCorrection ClampNumberBox(QStringView text, int minimum, int maximum);

BoxCorrection CorrectPackets(QStringView text);
BoxCorrection CorrectTimeout(QStringView text);
BoxCorrection CorrectHops(QStringView text);
BoxCorrection CorrectContPingInterval(QStringView text);
BoxCorrection CorrectPurgeStatus(QStringView text);
BoxCorrection CorrectPurgeLog(QStringView text);
BoxCorrection CorrectListScanPackets(QStringView text);
BoxCorrection CorrectListScanTimeout(QStringView text);
BoxCorrection CorrectSeqScanPackets(QStringView text);
// No correction on change: the box's number is the timeout; the box is never
// rewritten. Only a value of 0..99 is taken (a negative one would wait for weeks).
BoxCorrection CorrectSeqScanTimeout(QStringView text);
BoxCorrection CorrectISPInterval(QStringView text);

// The correction of a number box by kind; None and Octet leave the text alone and
// take its BoxNumber.
BoxCorrection CorrectNumberBox(BoxCorrectionKind kind, QStringView text);

// The two scan timeouts as read from the store: above 99 becomes 99, below 0 becomes 0.
int ClampScanTimeoutAtLoad(int stored);

// Octet fields of the SeqScan range.
inline const QString OctetLeadingZeroError = QStringLiteral("IP Address octets cannot begin with 0.");
inline const QString OctetRangeError = QStringLiteral("IP Address octets must be between 0 and 255.");
inline const QString StartOctet3Error =
    QStringLiteral("IP Start address octet 3 cannot be greater than end address octet 3.");
inline const QString StartOctet4Error =
    QStringLiteral("IP Start address octet 4 cannot be greater than end address octet 4.");

struct OctetCorrection
{
    QString m_text;          // what the field holds afterwards
    bool m_rewrite = false;  // the field text must be replaced by m_text
    int m_caret = -1;        // caret position after the rewrite; -1 leaves it to the field
    QString m_error;         // the field error to show, empty for none
};

// One pass of the common octet check. A rewrite changes the field again, and the
// field's change handler then runs this check once more on the new text (so "0300"
// first loses its zeros and then becomes "30").
OctetCorrection CorrectOctetField(QStringView text);

// Start octet 3 above a non-empty end octet 3: the start field takes the end text
// (with StartOctet3Error). nullopt when the start stays.
std::optional<QString> CorrectStartOctet3(QStringView start3, QStringView end3);
// Start octet 4 above a non-empty end octet 4 while start octet 3 is not below end
// octet 3: the start field takes the end text (with StartOctet4Error).
std::optional<QString> CorrectStartOctet4(QStringView start4, QStringView end4,
                                          QStringView start3, QStringView end3);
