#pragma once
// Values of the store that the program reads within a range: each rule gives the
// value as the program uses it. Correcting a store makes every such value that it
// holds what the program would make of it, so that an imported file never leaves an
// out-of-range value behind.
#include <QList>
#include <QString>

#include <functional>

class SettingsStore;

struct StoredNumberRule {
    QString section;
    QString name;
    int fallback = 0;  // read for a value that is no number
    // The value as the program uses the stored (or fallback) one; the store is there
    // for rules that depend on a value corrected before them.
    std::function<int(const SettingsStore& store, int stored)> used;
};

struct StoredTextRule {
    QString section;
    QString name;
    std::function<QString(const QString& stored)> used;
};

struct StoredCorrection {
    QString section;
    QString name;
    QString was;  // as stored; empty for a value that is no text
    QString now;
};

// Rewrites, in the rules' order, every value of a rule that the store holds and
// that differs from what the program uses. A number kept as text ("5" in a file
// written by hand) counts as that number. The corrections made, in that order.
QList<StoredCorrection> CorrectStoredNumbers(SettingsStore& store, const QList<StoredNumberRule>& rules);
QList<StoredCorrection> CorrectStoredTexts(SettingsStore& store, const QList<StoredTextRule>& rules);
