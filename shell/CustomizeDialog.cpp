/*
 * Builds a dialog with a page of check boxes for toolbars and docking windows and a page of key
 * editors for commands, and applies both on OK. The constructor fills m_visibility and m_keyRows,
 * and the other methods work by walking these two lists. Until accept runs, changes live in the
 * dialog's own widgets, so Cancel leaves the main window as it was. KeyEdited takes an edited key
 * away from the other editors, and accept then builds a whole new accelerator table from the rows.
 */
#include "shell/CustomizeDialog.h"

#include "probes/CommandIds.h"
#include "shell/KvoMFCToolBar.h"
#include "shell/MainFrame.h"
#include "shell/OptionsTabbedPane.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace {

// Drops the mnemonic mark and surplus blanks. An ampersand followed by another is kept and the
// second one goes, so "&Find  A && B" becomes "Find A & B".
QString Stripped(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.simplified();
}

// Commands offered only by keys have no caption of their own.
QString KeyOnlyName(int command)
{
    // The default carries the number, so that a command without a caption still has a name in its
    // row.
    switch (command) {
    case ID_HELP: return QStringLiteral("Help (context)");
    case ID_CONTEXT_HELP: return QStringLiteral("Context Help");
    case ID_DEFAULT_HELP: return QStringLiteral("Default Help");
    case ID_FILE_PRINT: return QStringLiteral("Print");
    case ID_EDIT_PASTE: return QStringLiteral("Paste");
    default: return QStringLiteral("Command %1").arg(command);
    }
}

} // namespace

QString CCustomizeDialog::CommandName(const CMainFrame& frame, int command)
{
    // The cast is there because frame is const; the elements are only read.
    const QList<QAction*> elements = const_cast<CMainFrame&>(frame).Commands().Elements(command);
    for (QAction* action : elements) {
        // Menu captions read best; toolbar ones are padded with blanks.
        const QString name = Stripped(action->text());
        if (!name.isEmpty())
            return name;
    }
    return KeyOnlyName(command);
}

// The frame is held by reference and must outlive the dialog; it is also the parent when none is
// given.
CCustomizeDialog::CCustomizeDialog(CMainFrame& frame, QWidget* parent)
    : QDialog(parent ? parent : &frame), m_frame(frame)
{
    setObjectName(QStringLiteral("CCustomizeDialog"));
    setWindowTitle(QStringLiteral("Customize"));
    resize(560, 520);

    auto* tabs = new QTabWidget(this);

    auto* barsPage = new QWidget(tabs);
    auto* barsLayout = new QVBoxLayout(barsPage);
    barsLayout->addWidget(new QLabel(QStringLiteral("Toolbars and docking windows to show:"), barsPage));
    auto addBox = [&](QWidget* target, const QString& title) {
        auto* box = new QCheckBox(title, barsPage);
        box->setObjectName(target->objectName());
        // isHidden rather than isVisible: a bar that was not hidden itself still counts as shown
        // while the main window is not on the screen.
        box->setChecked(!target->isHidden());
        barsLayout->addWidget(box);
        // Pairs the box with its widget, so that accept needs no lookup.
        m_visibility.append({box, target});
    };
    for (CKvoMFCToolBar* bar : frame.Toolbars())
        addBox(bar, bar->windowTitle());
    for (QDockWidget* dock : frame.Docks()) {
        // An options window without panes has nothing to show.
        if (dock == frame.OptionsPane() && !frame.OptionsPane()->AnyRegistered())
            continue;
        addBox(dock, dock->windowTitle());
    }
    barsLayout->addStretch(1);
    tabs->addTab(barsPage, QStringLiteral("Toolbars"));

    // Every command that is offered somewhere or has a key.
    std::set<int> commands;
    // The set drops duplicates and sorts by id, so a command with a menu item, a button and a key
    // gets one row. Customize itself is passed over here, but gets a row if one of the two key
    // tables below lists it.
    for (int id : frame.Commands().Ids())
        if (!frame.Commands().Elements(id).isEmpty() && id != ID_VIEW_CUSTOMIZE)
            commands.insert(id);
    for (const CAccelerator& entry : frame.Accelerators().Entries())
        commands.insert(entry.command);
    // Commands with a default key get a row even if the user has removed their keys; otherwise
    // Reset All Keys could not bring these back. The table is a named local so that it lives as
    // long as the loop over its entries.
    const CAcceleratorTable defaultKeys = CAcceleratorTable::Default();
    for (const CAccelerator& entry : defaultKeys.Entries())
        commands.insert(entry.command);

    m_keyTable = new QTableWidget(int(commands.size()), 3, tabs);
    m_keyTable->setObjectName(QStringLiteral("KeyTable"));
    m_keyTable->setHorizontalHeaderLabels(
        {QStringLiteral("Command"), QStringLiteral("Key"), QStringLiteral("Alternative key")});
    m_keyTable->verticalHeader()->setVisible(false);
    m_keyTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_keyTable->setSelectionMode(QAbstractItemView::NoSelection);
    int row = 0;
    for (int command : commands) {
        auto* name = new QTableWidgetItem(CommandName(frame, command));
        name->setFlags(Qt::ItemIsEnabled);
        m_keyTable->setItem(row, 0, name);
        // value() gives an empty sequence when the command has fewer than two keys, which leaves
        // that editor blank.
        const QList<QKeySequence> keys = frame.Accelerators().KeysFor(command);
        KeyRow keyRow {command, new QKeySequenceEdit(keys.value(0), m_keyTable),
                       new QKeySequenceEdit(keys.value(1), m_keyTable)};
        for (QKeySequenceEdit* edit : {keyRow.primary, keyRow.alternative}) {
            edit->setProperty("korvexCommandId", command);
            // editingFinished comes from the user's typing, not from setKeySequence or clear, so
            // the clean-up does not call itself.
            connect(edit, &QKeySequenceEdit::editingFinished, this, [this, edit] { KeyEdited(edit); });
        }
        // The table takes ownership of the editors; m_keyRows just points to them.
        m_keyTable->setCellWidget(row, 1, keyRow.primary);
        m_keyTable->setCellWidget(row, 2, keyRow.alternative);
        m_keyRows.append(keyRow);
        ++row;
    }
    auto* keysPage = new QWidget(tabs);
    auto* keysLayout = new QVBoxLayout(keysPage);
    keysLayout->addWidget(m_keyTable, 1);
    auto* defaults = new QPushButton(QStringLiteral("Reset All Keys"), keysPage);
    defaults->setObjectName(QStringLiteral("ResetKeys"));
    connect(defaults, &QPushButton::clicked, this, [this] {
        // Overwrites both editors of each row, so no earlier key is left over. The main window
        // gets the defaults only on OK.
        const CAcceleratorTable table = CAcceleratorTable::Default();
        for (const KeyRow& r : m_keyRows) {
            const QList<QKeySequence> keys = table.KeysFor(r.command);
            r.primary->setKeySequence(keys.value(0));
            r.alternative->setKeySequence(keys.value(1));
        }
    });
    keysLayout->addWidget(defaults, 0, Qt::AlignLeft);
    tabs->addTab(keysPage, QStringLiteral("Keyboard"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so this connection reaches the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);
}

QList<QCheckBox*> CCustomizeDialog::VisibilityBoxes() const
{
    QList<QCheckBox*> boxes;
    for (const auto& [box, target] : m_visibility)
        boxes.append(box);
    return boxes;
}

// A command without a row is ignored. KeyEdited has to be called by hand, because setting the
// sequence from code does not raise editingFinished.
void CCustomizeDialog::SetKey(int command, bool alternative, const QKeySequence& key)
{
    for (const KeyRow& r : m_keyRows) {
        if (r.command != command)
            continue;
        QKeySequenceEdit* edit = alternative ? r.alternative : r.primary;
        edit->setKeySequence(key);
        KeyEdited(edit);
    }
}

void CCustomizeDialog::KeyEdited(QKeySequenceEdit* edit)
{
    // One key, one command: a chord of several keys keeps its first, and the key
    // leaves whichever other editor had it.
    QKeySequence key = edit->keySequence();
    // count() is the number of key combinations: "Ctrl+K, Ctrl+C" has 2 and is cut to "Ctrl+K".
    if (key.count() > 1) {
        key = QKeySequence(key[0]);
        edit->setKeySequence(key);
    }
    // A cleared editor takes nothing from the others; without this return it would match all the
    // blank ones.
    if (key.isEmpty())
        return;
    // The latest edit wins. The other editor of the same row is searched too, so a command cannot
    // hold the same key twice.
    for (const KeyRow& r : m_keyRows)
        for (QKeySequenceEdit* other : {r.primary, r.alternative})
            if (other != edit && other->keySequence() == key)
                other->clear();
}

void CCustomizeDialog::accept()
{
    for (const auto& [box, target] : m_visibility)
        target->setVisible(box->isChecked());
    // Blank editors add no entry, so a command with both editors blank ends up without a key. The
    // primary key goes in ahead of the alternative.
    QList<CAccelerator> entries;
    for (const KeyRow& r : m_keyRows)
        for (QKeySequenceEdit* edit : {r.primary, r.alternative})
            if (!edit->keySequence().isEmpty())
                entries.append({edit->keySequence(), r.command});
    // Replaces the whole table instead of merging, which is why each command with a key needs a
    // row.
    m_frame.SetAccelerators(CAcceleratorTable(entries));
    m_frame.RefreshCommandStates();
    QDialog::accept();
}
