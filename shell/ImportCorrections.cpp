/*
 * Runs imported settings bytes through a temporary settings store, where the number rules and then
 * the text rules are applied, and hands back the bytes with a list of what changed.
 * ImportNumberRules() gathers the number rules, CorrectImportedSettings() applies them, and
 * ImportCorrectionsLine() turns the resulting list into one RTF line.
 */
#include "shell/ImportCorrections.h"

#include "output/RtfEscape.h"
#include "probes/LatencyWindowSetting.h"
#include "settings/AddressFamilySetting.h"
#include "settings/ISPingerAlertOptions.h"
#include "settings/OptionValues.h"
#include "settings/SettingsStore.h"
#include "shell/ApplicationLook.h"

#include <QTemporaryDir>

namespace {

// The latency window's values, as LatencyWindowSetting reads them.
const QString kLatencyKind = QStringLiteral("Window Kind");
const QString kLatencySize = QStringLiteral("Window Size");

constexpr int kListedCorrections = 10;
constexpr int kShownValue = 20;

} // namespace

QList<StoredNumberRule> ImportNumberRules()
{
    QList<StoredNumberRule> rules = OptionNumberRules();
    rules += ISPingerAlertNumberRules();
    rules += AddressFamilySetting::NumberRules();
    const LatencyWindow latency;
    // An unknown kind reads as the default window.
    rules.append({StoreSection::Latency, kLatencyKind, int(latency.kind), [](const SettingsStore&, int stored) {
                      return stored == int(LatencyWindow::Kind::Seconds) ? stored : int(LatencyWindow::Kind::Requests);
                  }});
    // The permitted size depends on the kind, so the rule reads the kind from the store being
    // corrected and lets LatencyWindowSetting clamp the pair.
    rules.append({StoreSection::Latency, kLatencySize, latency.size, [](const SettingsStore& store, int stored) {
                      LatencyWindow window;
                      window.kind = LatencyWindow::Kind(store.ReadInt(StoreSection::Latency, kLatencyKind, 0));
                      window.size = stored;
                      return LatencyWindowSetting::Clamped(window).size;
                  }});
    rules.append({StoreSection::Workspace, QStringLiteral("ApplicationLook"), kDefaultApplicationLook,
                  [](const SettingsStore&, int stored) {
                      return IsApplicationLook(stored) ? stored : kDefaultApplicationLook;
                  }});
    return rules;
}

std::optional<CorrectedSettings> CorrectImportedSettings(const QByteArray& settings)
{
    // Declared before the store, so the store is destroyed before the folder and its file are
    // removed.
    QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    CorrectedSettings result;
    std::optional<QByteArray> contents;
    {
        SettingsStore store(folder.filePath(QStringLiteral("Korvex.ini")));
        if (!store.ReplaceContents(settings))
            return std::nullopt;
        result.corrections = CorrectStoredNumbers(store, ImportNumberRules());
        result.corrections += CorrectStoredTexts(store, OptionTextRules());
        // Nothing to correct: the caller gets its own bytes back, not the store's rendering of
        // them.
        if (result.corrections.isEmpty()) {
            result.contents = settings;
            return result;
        }
        contents = store.Contents();
    }
    if (!contents)
        return std::nullopt;
    result.contents = *contents;
    return result;
}

QString ImportCorrectionsLine(const QList<StoredCorrection>& corrections)
{
    if (corrections.isEmpty())
        return {};
    QStringList listed;
    for (const StoredCorrection& c : corrections.mid(0, kListedCorrections)) {
        QString was = c.was.isEmpty() ? QStringLiteral("?") : c.was;
        // A value of 25 characters shows as its first 20 and "..."; one of exactly 20 stays whole.
        if (was.size() > kShownValue)
            was = was.left(kShownValue) + QStringLiteral("...");
        // One arg() call fills all four places in a single pass, so a "%1" inside an imported
        // value stays plain text.
        listed << QStringLiteral("%1\\%2 %3 -> %4")
                      .arg(c.section, c.name, was, c.now.isEmpty() ? QStringLiteral("\"\"") : c.now);
    }
    // With 12 corrections, ten are listed, followed by "2 more", while the count still says "12
    // values".
    if (corrections.size() > kListedCorrections)
        listed << QStringLiteral("%1 more").arg(corrections.size() - kListedCorrections);
    const QString count = corrections.size() == 1 ? QStringLiteral("1 value")
                                                  : QStringLiteral("%1 values").arg(corrections.size());
    // The list is escaped because it holds imported text and the backslash between section and
    // name, which RTF would read as the start of a control word.
    return QStringLiteral("{Import corrected %1 out of range: %2} \\par }")
        .arg(count, RtfEscape(listed.join(QStringLiteral(", "))));
}
