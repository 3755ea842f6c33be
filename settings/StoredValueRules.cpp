/*
 * Brings stored numbers and texts to the form the program uses, with one pass per kind of rule.
 * Both passes skip missing values, ask the rule for the value to use, and record and write only
 * what differs. Each pass holds its own batch, so its writes share one file write.
 */
#include "settings/StoredValueRules.h"

#include "settings/SettingsStore.h"

QList<StoredCorrection> CorrectStoredNumbers(SettingsStore& store, const QList<StoredNumberRule>& rules)
{
    QList<StoredCorrection> corrections;
    SettingsStore::Batch batch(store);
    for (const StoredNumberRule& rule : rules) {
        const SettingsStore::ValueKind kind = store.Kind(rule.section, rule.name);
        if (kind == SettingsStore::ValueKind::Missing)
            continue;
        const int read = store.ReadInt(rule.section, rule.name, rule.fallback);
        // The rule gets the live store, so moving a rule ahead of one whose value it consults
        // would feed it the uncorrected number.
        const int used = rule.used(store, read);
        bool isNumber = kind == SettingsStore::ValueKind::Integer;
        if (kind == SettingsStore::ValueKind::Text) {
            // ReadInt falls back for a text that is no number, unless it is the fallback's own text.
            const QString text = store.ReadText(rule.section, rule.name);
            isNumber = text == QString::number(read);
        }
        // Both tests are needed: a binary value is no number even if the rule returns just what
        // was read, and a stored 70 under a limit of 60 is a number but still changes.
        if (isNumber && read == used)
            continue;
        const bool textual = kind == SettingsStore::ValueKind::Text || kind == SettingsStore::ValueKind::Integer;
        corrections.append({rule.section, rule.name, textual ? store.ReadText(rule.section, rule.name) : QString(),
                            QString::number(used)});
        store.WriteInt(rule.section, rule.name, used);
    }
    return corrections;
}

QList<StoredCorrection> CorrectStoredTexts(SettingsStore& store, const QList<StoredTextRule>& rules)
{
    QList<StoredCorrection> corrections;
    SettingsStore::Batch batch(store);
    for (const StoredTextRule& rule : rules) {
        const SettingsStore::ValueKind kind = store.Kind(rule.section, rule.name);
        if (kind == SettingsStore::ValueKind::Missing)
            continue;
        const QString stored = store.ReadText(rule.section, rule.name);
        const QString used = rule.used(stored);
        // An unreadable value reads as empty text, so a rule that returns empty text would seem to
        // change nothing; testing the kind still gets it replaced. An integer 7 reads as "7" and
        // stays an integer if the rule keeps "7".
        const bool readable = kind == SettingsStore::ValueKind::Text || kind == SettingsStore::ValueKind::Integer;
        if (readable && used == stored)
            continue;
        corrections.append({rule.section, rule.name, stored, used});
        store.WriteText(rule.section, rule.name, used);
    }
    return corrections;
}
