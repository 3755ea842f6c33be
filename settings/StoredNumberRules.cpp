/*
 * Runs each rule against the store and replaces a held value by the number the program would use,
 * unless it already is that number. Missing values are left missing, and the writes are gathered
 * in one batch.
 */
#include "settings/StoredNumberRules.h"

#include "settings/SettingsStore.h"

QList<StoredNumberCorrection> CorrectStoredNumbers(SettingsStore& store, const QList<StoredNumberRule>& rules)
{
    QList<StoredNumberCorrection> corrections;
    SettingsStore::Batch batch(store);
    for (const StoredNumberRule& rule : rules) {
        const SettingsStore::ValueKind kind = store.Kind(rule.section, rule.name);
        if (kind == SettingsStore::ValueKind::Missing)
            continue;
        const int read = store.ReadInt(rule.section, rule.name, rule.fallback);
        const int used = rule.used(store, read);
        bool isNumber = kind == SettingsStore::ValueKind::Integer;
        if (kind == SettingsStore::ValueKind::Text) {
            // ReadInt falls back for a text that is no number, unless it is the fallback's own text.
            const QString text = store.ReadText(rule.section, rule.name);
            // With fallback 3, "5" reads as 5 and matches, while "abc" reads as 3 and "3" differs
            // from it. "05" reads as 5 but is also rewritten.
            isNumber = text == QString::number(read);
        }
        if (isNumber && read == used)
            continue;
        const bool textual = kind == SettingsStore::ValueKind::Text || kind == SettingsStore::ValueKind::Integer;
        // The old text must be read before WriteInt replaces it.
        corrections.append({rule.section, rule.name, textual ? store.ReadText(rule.section, rule.name) : QString(),
                            used});
        store.WriteInt(rule.section, rule.name, used);
    }
    return corrections;
}
