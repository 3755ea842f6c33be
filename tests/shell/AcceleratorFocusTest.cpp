// The key table from every place of the main window that can hold the focus: the
// command keys win over the boxes' own bindings, the editing keys stay with them.
#include "support/QStringPrinter.h"
#include "FrameTestSupport.h"

#include "probes/CommandIds.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/KvoEditBrowseControl.h"
#include "shell/KvoLogOptionsPaneDialog.h"
#include "shell/KvoOtherOptionsPaneDialog.h"
#include "shell/KvoPingOptionsPaneDialog.h"
#include "shell/OptionPaneFactories.h"
#include "shell/OptionPaneIds.h"
#include "shell/OptionsTabbedPane.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {

struct FocusPlace {
    const char* name;
    int pane;   // option pane to bring to the front, 0 for none
    std::function<QWidget*(CMainFrame&)> widget;
    bool number = false;   // a number box, which corrects what it is given
};

QWidget* PaneControl(CMainFrame& frame, int pane, int id)
{
    auto* dialog = qobject_cast<CKvoOptionsPaneDialog*>(frame.OptionsPane()->Pane(pane));
    return dialog ? dialog->Control(id) : nullptr;
}

QList<FocusPlace> FocusPlaces()
{
    auto control = [](int pane, int id) {
        return [pane, id](CMainFrame& frame) { return PaneControl(frame, pane, id); };
    };
    const bool number = true;
    return {
        {"host box", 0, [](CMainFrame& frame) -> QWidget* { return frame.HostEdit(); }},
        {"profile name", 0, [](CMainFrame& frame) -> QWidget* { return frame.ProfileNameBox(); }},
        {"packets", ID_OPTIONS_PING, control(ID_OPTIONS_PING, kIdcPackets), number},
        {"timeout", ID_OPTIONS_PING, control(ID_OPTIONS_PING, kIdcTimeout), number},
        {"interval", ID_OPTIONS_PING, control(ID_OPTIONS_PING, kIdcContPingInterval), number},
        {"hops", ID_OPTIONS_PING, control(ID_OPTIONS_PING, kIdcHops), number},
        {"packet data", ID_OPTIONS_PING, control(ID_OPTIONS_PING, kIdcPingData)},
        {"purge log", ID_OPTIONS_OTHER, control(ID_OPTIONS_OTHER, kIdcPurgeLog), number},
        {"log file", ID_OPTIONS_LOG,
         [](CMainFrame& frame) -> QWidget* { return frame.OptionPaneDialogs().m_log->FileBox(); }},
        {"results", 0, [](CMainFrame& frame) -> QWidget* { return frame.ResultsPane()->control(); }},
    };
}

class AcceleratorFocus : public FrameTest {
protected:
    CMainFrame* MakeFrameWithPanes()
    {
        CMainFrame::PaneFactories panes;
        AddOptionPaneFactories(panes);
        return MakeActiveFrame(std::move(panes));
    }

    // Puts the focus into the place as a click would; the widget that has it.
    static QWidget* Focus(CMainFrame& frame, const FocusPlace& place)
    {
        if (place.pane)
            frame.OptionsPane()->ShowPane(place.pane, true, true);
        QWidget* widget = place.widget(frame);
        if (!widget)
            return nullptr;
        widget->setFocus(Qt::MouseFocusReason);
        return QApplication::focusWidget();
    }
};

} // namespace

TEST_F(AcceleratorFocus, CommandKeysReachTheirCommandsFromEveryFocus)
{
    CMainFrame* frame = MakeFrameWithPanes();
    ASSERT_TRUE(frame);
    const struct {
        QKeyCombination key;
        int command;
    } keys[] = {
        {Qt::CTRL | Qt::Key_P, ID_PING},          {Qt::CTRL | Qt::Key_L, ID_LOOKUP},
        {Qt::CTRL | Qt::Key_T, ID_TRACE},         {Qt::CTRL | Qt::Key_S, ID_SEQSCAN},
        {Qt::CTRL | Qt::Key_I, ID_LISTSCAN},      {Qt::CTRL | Qt::Key_N, ID_ISPINGER},
        {Qt::CTRL | Qt::Key_O, ID_START_LOGGING}, {Qt::CTRL | Qt::Key_W, ID_SHOW_LOG},
        {Qt::CTRL | Qt::Key_G, ID_CLEAR_LOG},     {Qt::CTRL | Qt::Key_H, ID_SHOW_ALL_OPTIONS},
        {Qt::CTRL | Qt::Key_F, ID_MENU_ADD_PROFILE}, {Qt::CTRL | Qt::Key_Y, ID_MENU_SYSTEM_TRAY},
        {Qt::CTRL | Qt::Key_E, ID_APP_EXIT},      {QKeyCombination(Qt::Key_F1), ID_HELP_FINDER},
        {Qt::SHIFT | Qt::Key_F1, ID_HELP},
    };
    // Each command notes its arrival instead of acting, so that the window stays as
    // it is (Ctrl+E would close it, Ctrl+H hide the boxes); the commands still being
    // built elsewhere get a handler too.
    QList<int> arrived;
    for (const auto& k : keys)
        frame->Commands().SetHandler(k.command, [&arrived, id = k.command] { arrived << id; });

    for (const FocusPlace& place : FocusPlaces()) {
        QWidget* focus = Focus(*frame, place);
        ASSERT_TRUE(focus) << place.name;
        auto* edit = qobject_cast<QLineEdit*>(focus);
        if (QComboBox* combo = qobject_cast<QComboBox*>(focus))
            edit = combo->lineEdit();
        if (edit) {
            edit->setText("12");
            edit->setCursorPosition(1);
        }
        for (const auto& k : keys) {
            arrived.clear();
            QTest::keyClick(focus, k.key.key(), k.key.keyboardModifiers());
            EXPECT_EQ(arrived, QList<int> {k.command})
                << place.name << " " << QKeySequence(k.key).toString().toStdString();
            // The box did not also take the key for a binding of its own.
            if (edit) {
                EXPECT_EQ(edit->text(), "12") << place.name;
                EXPECT_EQ(edit->cursorPosition(), 1) << place.name << " "
                                                     << QKeySequence(k.key).toString().toStdString();
            }
            EXPECT_EQ(QApplication::focusWidget(), focus) << place.name;
        }
    }
}

TEST_F(AcceleratorFocus, EditingKeysStayWithTheFocusedBox)
{
    CMainFrame* frame = MakeFrameWithPanes();
    ASSERT_TRUE(frame);
    QSignalSpy issued(&frame->Commands(), &CCommandTable::commandExecuted);
    for (const FocusPlace& place : FocusPlaces()) {
        if (QByteArray(place.name) == "results")
            continue;
        QWidget* focus = Focus(*frame, place);
        ASSERT_TRUE(focus) << place.name;
        auto* edit = qobject_cast<QLineEdit*>(focus);
        if (QComboBox* combo = qobject_cast<QComboBox*>(focus))
            edit = combo->lineEdit();
        auto* multi = qobject_cast<QPlainTextEdit*>(focus);
        ASSERT_TRUE(edit || multi) << place.name;
        const QString text = QStringLiteral("42");
        edit ? edit->setText(text) : multi->setPlainText(text);
        QApplication::clipboard()->clear();

        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), text) << place.name;
        QTest::keyClick(focus, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        // Number boxes correct what they get ("4242" is beyond their limits), so the
        // paste shows in the free-text boxes only; undo is the box's own.
        if (!place.number) {
            EXPECT_EQ(edit ? edit->text() : multi->toPlainText(), "4242") << place.name;
            QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(edit ? edit->text() : multi->toPlainText(), "42") << place.name;
        }
        EXPECT_EQ(issued.count(), 0) << place.name;
        issued.clear();
    }

    // In the Results the same keys are the pane's own commands.
    frame->WriteResult("{some output} \\par }", QString(), ResultStyle::Unchanged);
    QWidget* results = Focus(*frame, FocusPlaces().back());
    ASSERT_EQ(results, frame->ResultsPane()->control());
    QTest::keyClick(results, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(results, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(issued.count(), 2);
    EXPECT_EQ(issued[0][0].toInt(), ID_EDIT_SELECT_ALL);
    EXPECT_EQ(issued[1][0].toInt(), ID_EDIT_COPY);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("some output"));
}
