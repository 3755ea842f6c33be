/*
 * Puts the ping options pane on screen and drives it by mouse, keys and program calls, then
 * compares what its boxes show with a snapshot of the option state it writes to. A fixture gives
 * each test a fresh state and pane, so no test depends on another's edits. Controls are addressed
 * by number, and that number as text is also the object name used to find a widget. Typed input
 * and text set by the program take different paths with different limits, so the tests treat them
 * apart.
 */
#include "support/QStringPrinter.h"
#include "OptionPaneTestSupport.h"
#include "settings/COptionState.h"
#include "shell/KvoLimitEdit.h"
#include "shell/KvoLimitTextEdit.h"
#include "shell/KvoPingOptionsPaneDialog.h"
#include "shell/KvoSpinButton.h"
#include "shell/OptionPaneIds.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class PingPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pane.show();
        // A fatal failure in SetUp makes gtest skip the test body, so no keys or clicks go to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_pane));
    }
    QString Text(int id) const { return m_pane.BoxText(id); }
    Options State() const { return m_state.Snapshot(); }

    // Declared before the pane because the pane is constructed with it; members are destroyed in
    // reverse order, so the state also outlives the pane.
    COptionState m_state;
    CKvoPingOptionsPaneDialog m_pane{m_state};
};

TEST_F(PingPane, ControlsCaptionsAndStartingValues)
{
    EXPECT_EQ(m_pane.windowTitle(), "Ping/TraceRoute Options");
    const struct { int id; const char* caption; } groups[] = {
        {1039, "Ping Options"}, {1006, "Continuous Ping"}, {1083, "TraceRoute Options"}};
    for (const auto& g : groups)
        EXPECT_EQ(m_pane.findChild<QGroupBox*>(QString::number(g.id))->title(), g.caption);
    const struct { int id; const char* caption; bool checked; } checks[] = {
        {1033, "Verbose (show all details):", true}, {1077, "Statistics:", true},
        {1078, "Beep on Finish:", false},           {1080, "Show Returned Data:", false},
        {1038, "Don't Fragment Packets:", false},   {1004, "Enable", false},
        {1040, "Show DNS Names:", false}};
    for (const auto& c : checks) {
        auto* box = m_pane.findChild<QCheckBox*>(QString::number(c.id));
        ASSERT_NE(box, nullptr) << c.id;
        EXPECT_EQ(box->text(), c.caption);
        EXPECT_EQ(box->isChecked(), c.checked) << c.id;
    }
    // The label column belongs to the number box; the spin id names the separate button widget
    // that Spin() must return for that box.
    const struct { int box; int spin; const char* label; const char* text; } numbers[] = {
        {1088, 1007, "Number of Packets:", "5"},
        {1010, 1011, "Timeout (in seconds):", "5"},
        {1005, 1012, "Interval (secs):", "2"},
        {1079, 1058, "Number of Hops:", "30"}};
    for (const auto& n : numbers) {
        QWidget* box = m_pane.Control(n.box);
        EXPECT_EQ(Text(n.box), n.text);
        EXPECT_EQ(m_pane.Spin(n.box), m_pane.findChild<CKvoSpinButton*>(QString::number(n.spin)));
        EXPECT_TRUE(HasLabel(m_pane, box, n.label)) << n.label;
    }
    // The size box 1000 shows the length of the packet data, so 67 is the character count of the
    // starting text. It is read-only because it is derived from that text.
    EXPECT_EQ(Text(1048), State().m_pingString);
    EXPECT_EQ(Text(1000), "67");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(m_pane.Control(1000))->isReadOnly());
    EXPECT_EQ(m_pane.PingDataBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Building the pane leaves the option state alone.
    EXPECT_EQ(State(), Options());
}

TEST_F(PingPane, TypedNumbersAreCorrectedAndReachTheOptionState)
{
    // Columns: box, keys typed, text left in the box, option member, its value. The length limit
    // acts before the range: "12345" loses its fifth digit and stays 1234, while "6000" fits four
    // digits and is lowered to 5000. Empty or non-numeric input ends at 1.
    ExpectTypedNumbers(m_pane, {
        {1088, "0", "1", &Options::m_packets, 1},
        {1088, "6000", "5000", &Options::m_packets, 5000},
        {1088, "250", "250", &Options::m_packets, 250},
        {1088, "12345", "1234", &Options::m_packets, 1234},  // limit 4
        {1088, "", "1", &Options::m_packets, 1},
        {1010, "0", "1", &Options::m_timeout, 1},
        {1010, "150", "15", &Options::m_timeout, 15},         // limit 2
        {1010, "42", "42", &Options::m_timeout, 42},
        {1079, "0", "1", &Options::m_hops, 1},
        {1079, "64", "64", &Options::m_hops, 64},
        {1005, "0", "1", &Options::m_contPingInterval, 1},
        {1005, "7", "7", &Options::m_contPingInterval, 7},
        {1005, "99", "99", &Options::m_contPingInterval, 99},
        {1005, "x", "1", &Options::m_contPingInterval, 1},
    });
}

TEST_F(PingPane, ProgramTextIsCorrectedLikeTypedText)
{
    // The typing limit does not bind the program, so results differ from the table above: 150 in
    // box 1010 is lowered to 99 here but typed becomes 15. Box 1005 cuts to two digits instead, so
    // 150 gives 15 and 100 gives 10.
    const struct { int id; const char* text; const char* shown; int Options::* member; int value; } cases[] = {
        {1010, "150", "99", &Options::m_timeout, 99},
        {1079, "300", "255", &Options::m_hops, 255},
        {1079, "200", "200", &Options::m_hops, 200},  // past the typing limit, in range
        {1005, "150", "15", &Options::m_contPingInterval, 15},
        {1005, "100", "10", &Options::m_contPingInterval, 10},
        {1088, "-3", "1", &Options::m_packets, 1},
    };
    for (const auto& c : cases) {
        m_pane.SetBoxText(c.id, c.text);
        EXPECT_EQ(Text(c.id), c.shown) << c.id << " " << c.text;
        EXPECT_EQ(State().*c.member, c.value) << c.id << " " << c.text;
    }
    // The same text again still reaches the option state.
    m_pane.SetBoxText(1088, "9");
    // Changes the option behind the pane while the box still shows 9. A pane that reacted only to
    // changed text would leave 77 in place.
    m_state.Update([](Options& o) { o.m_packets = 77; });
    m_pane.SetBoxText(1088, "9");
    EXPECT_EQ(State().m_packets, 9);
}

TEST_F(PingPane, SpinButtonsStepWithinTheirRangeAndTheBoxCorrects)
{
    CKvoSpinButton* packets = m_pane.Spin(1088);
    // The spin goes down to 0 although the box accepts no less than 1, so the lower bound is kept
    // by the box's correction and not by the spin.
    EXPECT_EQ(packets->Minimum(), 0);
    EXPECT_EQ(packets->Maximum(), 5000);
    m_pane.SetBoxText(1088, "1");
    QTest::mouseClick(packets->DownButton(), Qt::LeftButton);  // 0, corrected to 1
    EXPECT_EQ(Text(1088), "1");
    m_pane.SetBoxText(1088, "5000");
    QTest::mouseClick(packets->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Text(1088), "5000");

    // Hops may be typed with two digits only, but the spin goes on to 255.
    m_pane.SetBoxText(1079, "99");
    QTest::mouseClick(m_pane.Spin(1079)->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Text(1079), "100");
    EXPECT_EQ(State().m_hops, 100);
    // The Down key in the box steps the value as the spin's lower button does.
    QTest::keyClick(m_pane.Control(1079), Qt::Key_Down);
    EXPECT_EQ(Text(1079), "99");
    EXPECT_EQ(State().m_hops, 99);

    // Here the spin itself stops at 1, unlike the packets spin, so no correction is needed.
    EXPECT_EQ(m_pane.Spin(1005)->Minimum(), 1);
    m_pane.SetBoxText(1005, "1");
    QTest::keyClick(m_pane.Control(1005), Qt::Key_Down);
    EXPECT_EQ(Text(1005), "1");
}

TEST_F(PingPane, DataSizeFollowsThePacketDataAtOnce)
{
    CKvoLimitTextEdit* data = m_pane.PingDataBox();
    TypeOver(data, "abc");
    EXPECT_EQ(Text(1000), "3");
    EXPECT_EQ(State().m_pingString, "abc");
    QTest::keyClick(data, Qt::Key_Return);
    // The no-break space must survive unchanged; Qt's plain-text conversion would normally turn it
    // into an ordinary space. With the line break counted as one character, the total is 3 + 1 + 3
    // = 7.
    QTest::keyClicks(data, QStringLiteral("d\u00a0e"));
    EXPECT_EQ(State().m_pingString, QStringLiteral("abc\nd\u00a0e"));
    EXPECT_EQ(Text(1000), "7");
    QTest::keyClick(data, Qt::Key_Backspace);
    EXPECT_EQ(Text(1000), "6");
    // Text the program puts in is not reported.
    m_pane.SetBoxText(1048, "quiet");
    // Had the new text been reported, the option would read "quiet" and the size 5; both keep the
    // values from the last user edit.
    EXPECT_EQ(State().m_pingString, QStringLiteral("abc\nd\u00a0"));
    EXPECT_EQ(Text(1000), "6");
}

TEST_F(PingPane, PacketDataTakesAtMost5000CharactersFromTheUser)
{
    CKvoLimitTextEdit* data = m_pane.PingDataBox();
    EXPECT_EQ(data->LimitText(), 5000);
    TypeOver(data, "");
    // 4990 characters leave room for 10, so the second paste of 16 is cut after "9" and not
    // refused as a whole.
    QApplication::clipboard()->setText(QString(4990, u'x'));
    data->paste();
    QApplication::clipboard()->setText(QStringLiteral("0123456789ABCDEF"));
    data->paste();
    EXPECT_EQ(State().m_pingString, QString(4990, u'x') + "0123456789");
    EXPECT_EQ(Text(1000), "5000");
    QTest::keyClicks(data, "yz");
    QTest::keyClick(data, Qt::Key_Return);
    EXPECT_EQ(data->Length(), 5000);
    // Replacing a selection makes room.
    QTest::keyClick(data, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClicks(data, "Q");
    EXPECT_TRUE(State().m_pingString.endsWith("012345678Q"));
    // The program may put in more.
    m_pane.SetBoxText(1048, QString(6000, u'p'));
    EXPECT_EQ(Text(1048).size(), 6000);
}

TEST_F(PingPane, CheckBoxesInvertTheirOptionExceptBeepAndFragment)
{
    // The last column tells whether one click changes the option. For 1078 and 1038 the box flips,
    // yet the option still has its earlier value after this first click.
    const struct { int id; bool Options::* member; bool inverted; } cases[] = {
        {1033, &Options::m_verbose, true},    {1077, &Options::m_statistics, true},
        {1080, &Options::m_retData, true},    {1004, &Options::m_contPing, true},
        {1040, &Options::m_traceDns, true},   {1078, &Options::m_beep, false},
        {1038, &Options::m_fragment, false},
    };
    for (const auto& c : cases) {
        const bool before = State().*c.member;
        const bool shownBefore = m_pane.IsChecked(c.id);
        Click(m_pane, c.id);
        EXPECT_EQ(m_pane.IsChecked(c.id), !shownBefore) << c.id;
        EXPECT_EQ(State().*c.member, c.inverted ? !before : before) << c.id;
    }
}

TEST_F(PingPane, ToolTipsShowTheirTextsWrappedAt500Pixels)
{
    const struct { int id; const char* text; } cases[] = {
        {1088, "Set the number of packets to send per ping (1 - 5000)."},
        {1010, "Set the time limit until timeout (1 - 30 seconds)."},
        {1000, "This is the number of characters in your packet data.\n It changes automatically when you "
               "change the data in the 'Packet Data To Send:' box."},
        {1078, "Sound a sytem beep after each ping?"},
        {1079, "Sets the maximum number of 'hops' (internet routers)\n a packet can use on it's trip to the "
               "destination server."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_pane.ToolTipText(c.id), c.text);
        EXPECT_EQ(ShowToolTip(m_pane.Control(c.id)), CKvoPaneToolTip::TipMarkup(c.text)) << c.id;
    }
    // Widths are measured in the tooltip's own font, so the exact number of lines varies by
    // system; the test fixes just a lower bound and the 500 pixel limit.
    const QFontMetrics metrics(QToolTip::font());
    const QStringList lines = CKvoPaneToolTip::WrapLines(m_pane.ToolTipText(1000), metrics);
    EXPECT_GE(lines.size(), 2);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 500) << line.toStdString();
}

}  // namespace
