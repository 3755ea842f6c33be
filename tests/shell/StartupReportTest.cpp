/*
 * Starts the main frame and reads back what it wrote to the results pane, the status pane and the
 * window title. The tests get their frames from the fixture and check a snapshot of the results
 * text, so a command has to run before the text is fetched. The notice about ICMP sockets depends
 * on the user's rights, so its test makes one frame before and one after those are reduced.
 */
#include "FrameTestSupport.h"

#include "output/ResultsSink.h"
#include "probes/CommandIds.h"
#include "support/NoRawSocketsHere.h"
#include "support/QStringPrinter.h"

#include <QTest>
#include <unistd.h>

namespace {

QString LocalName()
{
    char name[256] = {};
    // A name that is cut short may come back without a terminator; the last byte is held back and
    // stays zero.
    gethostname(name, sizeof name - 1);
    return QString::fromLocal8Bit(name);
}

} // namespace

TEST_F(FrameTest, StartupReportAndLocalHostTitle)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    const QString text = ResultsText(*frame);
    // The banner first, then the socket layer's report.
    EXPECT_TRUE(text.startsWith("Korvex 2.0 ")) << text.toStdString();
    EXPECT_TRUE(text.contains("started OK.")) << text.toStdString();
    EXPECT_TRUE(frame->StatusText().endsWith("started OK.\\par }"));

    // The local host lookup names the window and ends with "Ready".
    QTRY_VERIFY_WITH_TIMEOUT(frame->windowTitle().contains("Local Host Name:"), 10000);
    const QString title = frame->windowTitle();
    EXPECT_TRUE(title.startsWith("Korvex 2.0    Local Host Name:  " + LocalName() + "   Local IP Address:  "))
        << title.toStdString();
    // Elsewhere the address depends on the machine's network, so only the part before it is
    // compared.
    if (LocalName() == "localhost") {
        EXPECT_EQ(title, "Korvex 2.0    Local Host Name:  localhost   Local IP Address:  127.0.0.1");
    }
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_FALSE(frame->Runs().localHostLookup);
}

// A user without an ICMP socket hears it at start-up, in red, with the advice of
// korvex --check; one who has one does not.
TEST_F(FrameTest, WithoutAnIcmpSocketTheStartSaysHowToAllowOne)
{
    const QString notice = "No ICMP echo socket opens for this user, so every ping will fail. ";
    {
        CMainFrame* frame = MakeFrame();
        ASSERT_TRUE(frame);
        EXPECT_FALSE(ResultsText(*frame).contains("ICMP")) << ResultsText(*frame).toStdString();
        // Empties the fixture's list before the second start; the inner scope keeps the first
        // frame's pointer from being used after this.
        m_frames.clear();
    }
    if (!NoRawSocketsHere::DatagramSocketsRefused())
        GTEST_SKIP() << "ICMP datagram sockets are allowed here: every user has a socket";
    // Has to stand before MakeFrame, because the notice is written during start-up.
    NoRawSocketsHere noRaw;
    if (!noRaw.ok())
        GTEST_SKIP() << "cap_net_raw cannot be taken away here";
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    const QString text = ResultsText(*frame);
    const qsizetype at = text.indexOf(notice);
    ASSERT_GE(at, 0) << text.toStdString();
    EXPECT_EQ(text.count(notice), 1);
    EXPECT_GT(at, text.indexOf("started OK."));
    // The advice is the rest of the notice's line, up to the first line break.
    const QString advice = text.mid(at + notice.size()).section('\n', 0, 0).trimmed();
    EXPECT_TRUE(advice.startsWith("To allow ICMP sockets, add your group (")) << advice.toStdString();
    EXPECT_TRUE(advice.endsWith("sudo setcap cap_net_raw+ep " + QCoreApplication::applicationFilePath()))
        << advice.toStdString();
    CRichEditControl50W* control = frame->ResultsPane()->control();
    // Three characters in lies the "I" of "ICMP", well inside the notice. The text offset serves
    // as a document position, so both must count alike.
    const int format = control->Document().formatAt(at + 3);
    // A negative index would turn into a huge one in the cast below.
    ASSERT_GE(format, 0);
    EXPECT_EQ(control->Document().tables().formatAt(uint32_t(format)).color, RtfColor(255, 0, 0));
}

TEST_F(FrameTest, WinsockInformationReport)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->Commands().Execute(ID_WINSOCK_INFO));
    const QString text = ResultsText(*frame);
    const qsizetype heading = text.indexOf("Winsock Information");
    ASSERT_GE(heading, 0);
    // Cut at the heading so that start-up text cannot satisfy the checks.
    const QString report = text.mid(heading);
    EXPECT_TRUE(report.contains("Version: 1.1"));
    EXPECT_TRUE(report.contains("Description: Linux sockets"));
    EXPECT_TRUE(report.contains("System Status: Running"));
    EXPECT_TRUE(report.contains("Maximum sockets per process: "));
    EXPECT_TRUE(report.contains("Maximum datagram packet size: 65507"));
}

TEST_F(FrameTest, ResultsSizePaneAndItsDoubleClick)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->Sink());
    // Without text to begin with, the empty pane below would prove nothing.
    EXPECT_GT(frame->Sink()->textSize(), 0);
    ASSERT_TRUE(frame->Commands().Execute(ID_PANE_RESULTS_SIZE));
    EXPECT_EQ(ResultsText(*frame), "");
    EXPECT_EQ(frame->Sink()->sizeText(), "Text Size: 0 Bytes");
}
