/*
 * Keeps the key table and turns it into text and back. Every list of entries, built in or parsed,
 * passes through the constructor, which keeps the first entry of each key. Lookups can therefore
 * stop at the first match, and order decides which command a key reaches.
 */
#include "shell/AcceleratorTable.h"

#include "probes/CommandIds.h"

#include <QStringList>

CAcceleratorTable::CAcceleratorTable(const QList<CAccelerator>& entries)
{
    for (const CAccelerator& entry : entries) {
        // CommandFor searches the entries accepted so far, and 0 means the key is still free. That
        // works only because commands of 0 or below are refused here.
        if (entry.key.isEmpty() || entry.command <= 0 || CommandFor(entry.key) != 0)
            continue;
        m_entries.append(entry);
    }
}

CAcceleratorTable CAcceleratorTable::Default()
{
    // The menu twins of the run, log and ISPinger commands sit under the same keys
    // after their toolbar commands, so the keys reach the toolbar commands.
    const QList<CAccelerator> entries = {
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_PING},
        {QKeySequence(Qt::CTRL | Qt::Key_L), ID_LOOKUP},
        {QKeySequence(Qt::CTRL | Qt::Key_T), ID_TRACE},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_SEQSCAN},
        {QKeySequence(Qt::CTRL | Qt::Key_I), ID_LISTSCAN},
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_ISPINGER},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_START_LOGGING},
        {QKeySequence(Qt::CTRL | Qt::Key_W), ID_SHOW_LOG},
        {QKeySequence(Qt::CTRL | Qt::Key_G), ID_CLEAR_LOG},
        {QKeySequence(Qt::CTRL | Qt::Key_H), ID_SHOW_ALL_OPTIONS},
        {QKeySequence(Qt::CTRL | Qt::Key_F), ID_MENU_ADD_PROFILE},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), ID_MENU_SYSTEM_TRAY},
        {QKeySequence(Qt::CTRL | Qt::Key_E), ID_APP_EXIT},
        {QKeySequence(Qt::Key_F1), ID_HELP_FINDER},
        {QKeySequence(Qt::SHIFT | Qt::Key_F1), ID_HELP},
        {QKeySequence(Qt::CTRL | Qt::Key_A), ID_EDIT_SELECT_ALL},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CLEAR_ALL},
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_MENU_PING},
        {QKeySequence(Qt::CTRL | Qt::Key_L), ID_MENU_LOOKUP},
        {QKeySequence(Qt::CTRL | Qt::Key_T), ID_MENU_TRACE},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_MENU_SEQSCAN},
        {QKeySequence(Qt::CTRL | Qt::Key_I), ID_MENU_LISTSCAN},
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_MENU_ISPINGER},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_MENU_LOGGING},
        {QKeySequence(Qt::CTRL | Qt::Key_W), ID_MENU_SHOW_LOG},
        {QKeySequence(Qt::CTRL | Qt::Key_G), ID_MENU_CLEAR_LOG},
    };
    // The constructor drops the menu twins: Ctrl+P stays with ID_PING, and KeysFor(ID_MENU_PING)
    // is empty.
    return CAcceleratorTable(entries);
}

int CAcceleratorTable::CommandFor(const QKeySequence& key) const
{
    for (const CAccelerator& entry : m_entries)
        if (entry.key == key)
            return entry.command;
    return 0;
}

// Gives the keys in table order, so in the default table ID_EDIT_COPY yields Ctrl+C before
// Ctrl+Insert. The list is empty for a command without a key.
QList<QKeySequence> CAcceleratorTable::KeysFor(int command) const
{
    QList<QKeySequence> keys;
    for (const CAccelerator& entry : m_entries)
        if (entry.command == command)
            keys.append(entry.key);
    return keys;
}

QString CAcceleratorTable::Serialize() const
{
    if (m_entries.isEmpty())
        return QStringLiteral("-");
    QStringList lines;
    for (const CAccelerator& entry : m_entries)
        lines.append(QString::number(entry.command) + '\t' +
                     entry.key.toString(QKeySequence::PortableText));
    return lines.join('\n');
}

CAcceleratorTable CAcceleratorTable::Parse(const QString& text, bool* ok)
{
    // The lone dash is a valid table without entries, so ok is true here, while empty text ends
    // below with ok false.
    if (text == QLatin1String("-")) {
        if (ok)
            *ok = true;
        return {};
    }
    QList<CAccelerator> entries;
    bool allRead = true;
    // Blank lines and a trailing line break are skipped and do not count as unreadable.
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype tab = line.indexOf('\t');
        bool numberOk = false;
        // A tab at position 0 means no number and -1 means no tab; in both cases numberOk stays
        // false and the line is refused below. "57\tCtrl+P" gives command 57 and the key Ctrl+P.
        const int command = tab > 0 ? line.left(tab).toInt(&numberOk) : 0;
        const QKeySequence key =
            tab > 0 ? QKeySequence::fromString(line.mid(tab + 1), QKeySequence::PortableText)
                    : QKeySequence();
        if (!numberOk || command <= 0 || key.isEmpty()) {
            // One bad line does not discard the rest: the caller gets the readable entries
            // together with ok false.
            allRead = false;
            continue;
        }
        entries.append({key, command});
    }
    if (ok)
        *ok = allRead && !lines.isEmpty();
    // A repeated key is dropped here without affecting ok.
    return CAcceleratorTable(entries);
}
