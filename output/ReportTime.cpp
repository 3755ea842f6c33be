/*
 * Writes a time as the fixed report stamp through Qt's C locale.
 */
#include "output/ReportTime.h"

#include <QLocale>

QString ReportTimeText(const QDateTime& when)
{
    return QLocale::c().toString(when, QStringLiteral("MMM dd, yyyy  HH:mm:ss"));
}
