#pragma once
// The time as every report and log stamp writes it: "Dec 15, 2024  13:04:05".
// English month names whatever the user's locale, as the numbers already use a
// decimal point whatever it says: the log is one 8-bit document read anywhere.
#include <QDateTime>
#include <QString>

QString ReportTimeText(const QDateTime& when = QDateTime::currentDateTime());
