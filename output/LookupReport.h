#pragma once
// The rows of a host lookup report, built from the host entry the name service
// returned. Every name from the name service is escaped before it goes into a row.
#include "platform/HostLookup.h"

#include <QString>
#include <QStringList>

// Template 5024 for a name: a link to "http://" + name showing the name. The link
// target holds only URL-safe characters (everything else percent-encoded), so a
// name with blanks, quotes or backslashes cannot change the HYPERLINK instruction.
QString HostLinkField(const QString& name);

// Official name, first address, further addresses, aliases: one fragment per row.
QStringList LookupReportRows(const HostEntry& entry);
