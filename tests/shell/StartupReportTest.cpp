#include "FrameTestSupport.h"

#include "output/ResultsSink.h"
#include "probes/CommandIds.h"
#include "support/QStringPrinter.h"

#include <QTest>
#include <unistd.h>

namespace {

QString LocalName()
{
    char name[256] = {};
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
    if (LocalName() == "localhost") {
        EXPECT_EQ(title, "Korvex 2.0    Local Host Name:  localhost   Local IP Address:  127.0.0.1");
    }
    EXPECT_EQ(frame->StatusText(), "Ready");
    EXPECT_FALSE(frame->Runs().localHostLookup);
}

TEST_F(FrameTest, WinsockInformationReport)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->Commands().Execute(ID_WINSOCK_INFO));
    const QString text = ResultsText(*frame);
    const qsizetype heading = text.indexOf("Winsock Information");
    ASSERT_GE(heading, 0);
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
    EXPECT_GT(frame->Sink()->textSize(), 0);
    ASSERT_TRUE(frame->Commands().Execute(ID_PANE_RESULTS_SIZE));
    EXPECT_EQ(ResultsText(*frame), "");
    EXPECT_EQ(frame->Sink()->sizeText(), "Text Size: 0 Bytes");
}
