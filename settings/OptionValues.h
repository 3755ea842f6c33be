#pragma once

#include "settings/OptionTable.h"

#include <QList>
#include <QString>

class SettingsStore;
struct StoredNumberRule;
struct StoredTextRule;

// The option state: every value of the "Options" section, with its default.
struct Options
{
    // ListScan
    bool m_listScanAutoSort = false;
    bool m_listDns = false;
    bool m_listScanShowFail = false;
    int m_listScanPackets = 1;
    int m_listScanTimeout = 2;
    // SeqScan: the octet texts of the last range, as typed
    bool m_seqScanAutoSort = false;
    QString m_seqScanStart1;
    QString m_seqScanStart2;
    QString m_seqScanStart3;
    QString m_seqScanStart4;
    QString m_seqScanEnd3;
    QString m_seqScanEnd4;
    int m_seqScanPackets = 1;
    int m_seqScanTimeout = 2;
    bool m_seqScanShowFail = false;
    bool m_seqDns = false;
    // Ping and trace
    QString m_pingString = DefaultPingString.toString();
    int m_packets = 5;
    int m_timeout = 5;
    int m_hops = 30;
    bool m_verbose = true;
    bool m_statistics = true;
    bool m_beep = false;
    bool m_fragment = false;
    bool m_retData = false;
    bool m_traceDns = false;
    bool m_sort = false;
    bool m_contPing = false;
    int m_contPingInterval = 2;
    // Log
    bool m_logCheck = false;
    QString m_logString = DefaultLogString.toString();
    // ISPinger
    QString m_ispAddress;
    int m_ispInterval = 10;
    // Profile Manager and start-up
    bool m_autoSort = false;
    int m_radioSort = 0;  // Profile Manager sort column: 0 name, 1 host
    bool m_warnCurrent = true;
    int m_purgeStatus = 1;
    int m_purgeLog = 4;
    bool m_startIsp = false;
    bool m_startTask = false;

    bool operator==(const Options&) const = default;
};

// Reads every option in load order, missing values giving their defaults. The values
// come out as the program uses them once its boxes have shown them: the two scan
// timeouts are clamped as read, and every number box's correction is applied (a
// stored ContPingInterval of 150 becomes 15, a stored Packets of 0 becomes 1).
// Check boxes are on for any value but 0; RadioSort is 1 only for a stored 1. The
// SeqScan octet texts come as stored: their field rules show errors, which is the
// pane's business.
Options LoadOptionValues(const SettingsStore& store);

// Every number of "Options" (check boxes included) as LoadOptionValues uses it.
QList<StoredNumberRule> OptionNumberRules();
// The SeqScan range's octets as their fields leave them once they have shown them.
QList<StoredTextRule> OptionTextRules();

// One option by its value name: copied from one set of values to another, or set
// from a control (a number or check box state; check boxes give 0 or 1).
void CopyOptionValue(QStringView name, const Options& from, Options& to);
void SetOptionValue(QStringView name, int value, Options& to);
void SetOptionValue(QStringView name, const QString& value, Options& to);

// Writes every option in the close-time order, in one file write. "Sort" is written
// from m_autoSort, as both come from the one check box. False when the store could
// not be written.
bool SaveOptionValues(SettingsStore& store, const Options& values);
