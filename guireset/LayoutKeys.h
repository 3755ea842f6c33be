#pragma once
// What Panesweep does: delete the three keys of a product's stored window layout
// ("Workspace", "GUIRecovery", "Version") from the product's settings file, and
// say key by key whether each went.
#include <QString>
#include <QStringList>

namespace Panesweep {

// The products whose layout can be reset, in the order of the list.
const QStringList& Products();

// The settings file of a product: the user's QSettings INI file of organisation
// "Ostrel Software" and that application name.
QString ProductSettingsFile(const QString& product);

enum class KeyOutcome {
    NoProduct,   // no settings file: nothing is created
    Deleted,     // the key was there and is gone from the written file
    NotDeleted,  // missing, or the file cannot be read safely or written
};

// Deletes one top-level key with everything below it and replaces the file at
// once. Only the key's own lines go: every other byte of the file stays as it was,
// lines that cannot be parsed included. A file that cannot be read or written is
// not touched, and why says why (empty when the key was simply missing).
KeyOutcome DeleteLayoutKey(const QString& settingsFile, const QString& key, QString* why = nullptr);

// Deletes the three layout keys of the product whose settings file is given and
// returns the text the dialog shows: a key that could not be deleted for a fault of
// the file has the file and the reason on a line after the three.
QString ResetLayout(const QString& settingsFile, const QString& product);

} // namespace Panesweep
