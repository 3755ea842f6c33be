/*
 * Drives the ISPinger options pane with key presses, mouse clicks and program calls, and checks
 * that its boxes, the option state and the tool tips stay in step. Each test gets a new
 * COptionState with a visible pane bound to it. Input goes in through the widgets and is read back
 * from a snapshot of the state, the box text or the tip. Controls are addressed by number: 1070 is
 * the server box, 1043 the interval box.
 */
#include "support/QStringPrinter.h"
#include "OptionPaneTestSupport.h"
#include "settings/COptionState.h"
#include "shell/KvoISPingerOptionsPaneDialog.h"
#include "shell/KvoLimitEdit.h"
#include "shell/KvoSpinButton.h"
#include "shell/OptionPaneIds.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ISPingerPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_pane));
    }
    Options State() const { return m_state.Snapshot(); }
    QString LabelOf(QWidget* box) const
    {
        // A caption belongs to a box through the label's buddy. Without such a label the result is
        // a null string, which fails the caption checks.
        for (QLabel* label : m_pane.findChildren<QLabel*>())
            if (label->buddy() == box)
                return label->text();
        return {};
    }

    // Declared before the pane that is bound to it, so it is built first and destroyed last.
    COptionState m_state;
    CKvoISPingerOptionsPaneDialog m_pane{m_state};
};

TEST_F(ISPingerPane, ControlsAndCaptions)
{
    EXPECT_EQ(m_pane.windowTitle(), "ISPinger Options");
    EXPECT_EQ(m_pane.TemplateId(), 318);
    ASSERT_EQ(m_pane.Control(1070), m_pane.ServerBox());
    ASSERT_EQ(m_pane.Control(1043), m_pane.IntervalBox());
    ASSERT_NE(m_pane.Control(1009), nullptr);
    EXPECT_EQ(m_pane.Spin(1043), m_pane.Control(1009));
    EXPECT_EQ(LabelOf(m_pane.ServerBox()), "Server Address:");
    EXPECT_EQ(LabelOf(m_pane.IntervalBox()), "Interval (secs):");
    EXPECT_EQ(m_pane.BoxText(1070), "");
    EXPECT_EQ(m_pane.BoxText(1043), "10");
    EXPECT_EQ(m_pane.Spin(1043)->Minimum(), 1);
    EXPECT_EQ(m_pane.Spin(1043)->Maximum(), 999);
    EXPECT_EQ(m_pane.BoxLimit(1043), 3);
}

TEST_F(ISPingerPane, ServerBoxFeedsTheOptionAndSaysSo)
{
    QSignalSpy changes(&m_pane, &CKvoISPingerOptionsPaneDialog::serverChanged);
    TypeOver(m_pane.ServerBox(), "isp.example");
    EXPECT_EQ(State().m_ispAddress, "isp.example");
    // The box starts empty, so each typed character is one change: 11 signals for isp.example.
    EXPECT_EQ(changes.size(), int(qstrlen("isp.example")));
    TypeOver(m_pane.ServerBox(), "");
    EXPECT_EQ(State().m_ispAddress, "");
}

TEST_F(ISPingerPane, IntervalTakesDigitsOnlyAndStaysWithinItsRange)
{
    // 0 and an empty box are raised to the minimum of 1. 1234 becomes 123 because the fourth digit
    // is refused, not because the value is lowered.
    const struct { const char* typed; const char* shown; int value; } cases[] = {
        {"0", "1", 1}, {"", "1", 1}, {"5", "5", 5}, {"999", "999", 999}, {"1234", "123", 123},
        {"4x2", "42", 42}, {"-7", "7", 7},
    };
    for (const auto& c : cases) {
        TypeOver(m_pane.IntervalBox(), c.typed);
        EXPECT_EQ(m_pane.BoxText(1043), c.shown) << c.typed;
        EXPECT_EQ(State().m_ispInterval, c.value) << c.typed;
    }
    // What only a stored value can bring.
    m_pane.SetBoxText(1043, "1000");
    // Three typed digits cannot exceed 999, but program text passes the length limit, so 1000
    // arrives whole and is then lowered.
    EXPECT_EQ(m_pane.BoxText(1043), "999");
    EXPECT_EQ(State().m_ispInterval, 999);
    QTest::mouseClick(m_pane.Spin(1043)->UpButton(), Qt::LeftButton);
    EXPECT_EQ(m_pane.BoxText(1043), "999");
}

TEST_F(ISPingerPane, ServerToolTipFollowsTheBox)
{
    EXPECT_EQ(m_pane.ToolTipText(1070),
              "ISPinger cannot run without a server address.\nType the ISPinger server address here.");
    m_pane.ServerBox()->setText("127.0.0.1");
    EXPECT_EQ(m_pane.ToolTipText(1070), "Type the ISPinger server address here.");
    m_pane.SetServerReadOnly(true);
    EXPECT_TRUE(m_pane.ServerBox()->isReadOnly());
    EXPECT_EQ(m_pane.ToolTipText(1070), "The ISPinger address cannot be set while ISPinger is running.");
    EXPECT_EQ(ShowToolTip(m_pane.ServerBox()), CKvoPaneToolTip::TipMarkup(m_pane.ToolTipText(1070)));
    m_pane.SetServerReadOnly(false);
    EXPECT_EQ(m_pane.ToolTipText(1043), "Sets the interval between pings, in seconds.");
}

} // namespace
