#pragma once
// The result rows of the scans. Every text argument is an outside value (a typed
// entry, a name from the name service) and is escaped here.
#include <QString>
#include <cstdint>

// ListScan: an answer (5016: address, round-trip time, DNS column) and a failure
// (5018: first cell, second cell, DNS column).
QString ListScanAnswerRow(const QString& host, uint32_t roundTripTime, const QString& dns);
QString ListScanFailureRow(const QString& first, const QString& second, const QString& dns);

// What the DNS column of a SeqScan row holds.
enum class SeqScanDnsColumn { None, Name, NoName };

// SeqScan: an answered address (5014, 5016, 5019) or an unanswered one (5017, 5018,
// 5020 with "----"), by the DNS column.
QString SeqScanRow(bool answered, const QString& address, uint32_t roundTripTime, SeqScanDnsColumn dns,
                   const QString& name = QString());
