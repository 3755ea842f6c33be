/*
 * Saves named address ranges, with an index section for the names and a section per group for its
 * six octet texts. Reading and writing go through the same table of value names and members, so
 * the two cannot drift apart. The index is what makes a group show up in the list of names;
 * ReadSeqScanGroup does not consult it.
 */
#include "scans/SeqScanGroupStore.h"

#include "settings/SettingsStore.h"

#include <array>
#include <utility>

namespace {

QString GroupSection(const QString& name)
{
    // A group named Lab is kept in the section "SeqScan\Lab".
    return StoreSection::SeqScan + u'\\' + name;
}

// Pairs a stored value name with the range member it fills. Changing a name here makes groups
// already saved under the old one read as empty in that field.
std::array<std::pair<QString, QString SeqScanRange::*>, 6> GroupValues()
{
    return {{{QStringLiteral("START1"), &SeqScanRange::start1},
             {QStringLiteral("START2"), &SeqScanRange::start2},
             {QStringLiteral("START3"), &SeqScanRange::start3},
             {QStringLiteral("START4"), &SeqScanRange::start4},
             {QStringLiteral("END3"), &SeqScanRange::end3},
             {QStringLiteral("END4"), &SeqScanRange::end4}}};
}

} // namespace

QStringList LoadSeqScanGroupNames(const SettingsStore& store)
{
    QStringList names;
    for (const QString& name : store.ValueNames(StoreSection::SeqScan))
        names << store.ReadText(StoreSection::SeqScan, name);
    return names;
}

SeqScanRange ReadSeqScanGroup(const SettingsStore& store, const QString& name)
{
    SeqScanRange range;
    const QString section = GroupSection(name);
    for (const auto& [value, member] : GroupValues())
        range.*member = store.ReadText(section, value);
    return range;
}

bool WriteSeqScanGroup(SettingsStore& store, const QString& name, const SeqScanRange& range)
{
    if (name.contains(u'\\'))
        return false;
    // Inside one batch the file is written once, at its end, with all or none of it.
    SettingsStore::Batch batch(store);
    const QString section = GroupSection(name);
    bool written = true;
    // The && stops at the first refusal: no further value is written after it.
    for (const auto& [value, member] : GroupValues())
        written = written && store.WriteText(section, value, range.*member);
    // The index entry comes last, after the six values it stands for.
    written = written && store.WriteText(StoreSection::SeqScan, name, name);
    if (!written) {
        // Runs while the batch is still open, so the removal belongs to the same unit as the
        // writes before it.
        store.DeleteValue(StoreSection::SeqScan, name);
        store.DeleteSection(section);
    }
    return written;
}

void DeleteSeqScanGroup(SettingsStore& store, const QString& name)
{
    store.DeleteValue(StoreSection::SeqScan, name);
    store.DeleteSection(GroupSection(name));
}
