#pragma once
// What an import may bring that the program would not use as it stands: every
// number of the store that is read within a range, and every octet of the SeqScan
// range, is made the value the program uses, before the settings replace the
// store's, so the store never holds an out-of-range value afterwards.
#include "settings/StoredValueRules.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The rules of every ranged number the program keeps: options, alert values, the
// latency window, the address family, the application look.
QList<StoredNumberRule> ImportNumberRules();

struct CorrectedSettings {
    QByteArray contents;  // the settings file to import
    QList<StoredCorrection> corrections;
};
// Settings file bytes with every ranged number corrected; nullopt when the bytes
// cannot be taken into a store of their own (no room for a temporary file).
// Without corrections the bytes come back as they were.
std::optional<CorrectedSettings> CorrectImportedSettings(const QByteArray& settings);

// The Results line that names the corrections (an RTF fragment); empty for none.
QString ImportCorrectionsLine(const QList<StoredCorrection>& corrections);
