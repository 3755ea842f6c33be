/*
 * Checks how tips are broken into lines, turned into markup and asked for. Wrapping is measured
 * with the tip font against a width of 500 pixels, markup characters are escaped, and a text
 * function is called when a tip event arrives instead of when it is registered.
 */
#include "support/QStringPrinter.h"
#include "shell/KvoPaneToolTip.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

TEST(KvoPaneToolTip, LinesBreakAtBlanksWithinTheWidth)
{
    const QFontMetrics metrics(QToolTip::font());
    const QString word = QStringLiteral("word");
    // The number of words per line depends on the font, so it is measured. Three times as many
    // words are then sure to need wrapping.
    const int perLine = 500 / metrics.horizontalAdvance(word + u' ');
    QStringList words;
    for (int i = 0; i < perLine * 3; ++i)
        words << word;
    const QString text = words.join(u' ') + "\n second line\n" + QString(400, u'x');
    const QStringList lines = CKvoPaneToolTip::WrapLines(text, metrics);
    // At least three lines of words, the second line, and two for the unbroken run of x.
    ASSERT_GE(lines.size(), 6);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 500) << line.toStdString();
    // Nothing is lost: the breaks replace blanks, or split the one overlong word.
    const int secondLine = lines.indexOf(" second line");
    ASSERT_GT(secondLine, 0);
    EXPECT_EQ(lines.mid(0, secondLine).join(u' '), words.join(u' '));
    EXPECT_EQ(lines.mid(secondLine + 1).join(QString()), QString(400, u'x'));
}

TEST(KvoPaneToolTip, TipsAreNeverReadAsMarkup)
{
    EXPECT_EQ(CKvoPaneToolTip::TipMarkup("<b>x</b> & y\nz"),
              "<p style=\"white-space:pre\">&lt;b&gt;x&lt;/b&gt; &amp; y\nz</p>");
}

TEST(KvoPaneToolTip, TextFunctionsAreAskedWhenTheTipIsShown)
{
    QLabel control("c");
    control.show();
    CKvoPaneToolTip tip;
    int asked = 0;
    tip.SetTextFunction(&control, [&asked] { return QStringLiteral("asked %1").arg(++asked); });
    EXPECT_EQ(asked, 0);
    // Sent directly, so the test need not wait for the mouse to rest on the label.
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), control.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&control, &event);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(control.toolTip(), "asked 1");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), CKvoPaneToolTip::TipMarkup("asked 1"));
    // The tip window is shared by the whole application and would otherwise stay up for later
    // tests.
    QToolTip::hideText();
}

}  // namespace
