#pragma once
// The accelerator keys of the main window: a list of key → command entries in
// which the first entry for a key wins.
#include <QKeySequence>
#include <QList>
#include <QString>

struct CAccelerator {
    QKeySequence key;
    int command = 0;
    bool operator==(const CAccelerator&) const = default;
};

class CAcceleratorTable {
public:
    CAcceleratorTable() = default;
    // Later entries for a key already present are dropped; empty keys too.
    explicit CAcceleratorTable(const QList<CAccelerator>& entries);

    // The program's own table.
    static CAcceleratorTable Default();

    const QList<CAccelerator>& Entries() const { return m_entries; }
    // The command of a key, 0 when none.
    int CommandFor(const QKeySequence& key) const;
    QList<QKeySequence> KeysFor(int command) const;

    // One line per entry: "<command>\t<key in portable text>"; "-" for a table
    // without entries, so that it differs from no stored table at all.
    QString Serialize() const;
    // ok is false when a line could not be read or the text holds nothing.
    static CAcceleratorTable Parse(const QString& text, bool* ok = nullptr);

    bool operator==(const CAcceleratorTable&) const = default;

private:
    QList<CAccelerator> m_entries;
};
