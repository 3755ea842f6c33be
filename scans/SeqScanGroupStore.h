#pragma once
// SeqScan groups in the settings store: section "SeqScan" indexes the groups (one
// text value per group whose name and data are both the group's name), and section
// "SeqScan\<name>" holds its octet texts START1 to START4, END3 and END4.
#include "scans/SeqScanRange.h"

#include <QString>
#include <QStringList>

class SettingsStore;

// The data of every index value, in the store's order. Names of any length are read.
QStringList LoadSeqScanGroupNames(const SettingsStore& store);
// A missing value reads as the empty text.
SeqScanRange ReadSeqScanGroup(const SettingsStore& store, const QString& name);
// Writes the group's six values and its index entry as one unit: when the store
// refuses any of them, none stays, and false comes back. A name with a backslash
// would name another section and is refused.
bool WriteSeqScanGroup(SettingsStore& store, const QString& name, const SeqScanRange& range);
// Removes the index entry, then the group's section.
void DeleteSeqScanGroup(SettingsStore& store, const QString& name);
