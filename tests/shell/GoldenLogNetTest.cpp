// The log file of one window session that runs every kind of run as a user would,
// byte for byte against golden files under tests/golden/. What varies from run to run
// is masked: the times, and every number of the table rows and of the statistics
// lines. The ISPinger has a session of its own: its lines interleave with whatever
// runs beside it.
//
// KORVEX_GOLDEN_RECORD=1 writes the golden files instead of comparing.
#include "probes/RunsFrameTest.h"
#include "scans/ISPingerFrameTest.h"
#include "scans/ScansFrameTest.h"

#include "shell/KvoPingOptionsPaneDialog.h"
#include "support/TestNet.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

QString GoldenPath(const QString& name)
{
    return QStringLiteral(KORVEX_TEST_SOURCE_DIR "/golden/") + name;
}

// Digits of the text in `part`, not those of RTF control words (\cellx1000, \red255).
QString MaskTextDigits(const QString& part)
{
    static const QRegularExpression token(QStringLiteral("\\\\[A-Za-z]+-?\\d*|\\\\.|\\d+"));
    QString out;
    qsizetype at = 0;
    for (auto it = token.globalMatch(part); it.hasNext();) {
        const auto m = it.next();
        out += part.mid(at, m.capturedStart() - at);
        out += m.captured().front().isDigit() ? QStringLiteral("#") : m.captured();
        at = m.capturedEnd();
    }
    return out + part.mid(at);
}

// Applies MaskTextDigits to every match of `re` in `text`.
QString MaskWithin(const QString& text, const QRegularExpression& re)
{
    QString out;
    qsizetype at = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        out += MaskTextDigits(m.captured());
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

QString Masked(QString log)
{
    // The report time ("Dec 18, 2026  07:14:00").
    static const QRegularExpression time(
        QStringLiteral("[A-Z][a-z]{2} \\d{2}, \\d{4}  \\d{2}:\\d{2}:\\d{2}"));
    log.replace(time, QStringLiteral("<time>"));
    // The socket layer's line names the kernel.
    log.replace(QSysInfo::kernelVersion(), QStringLiteral("<kernel>"));
    // Table rows, and the lines that count and time requests.
    static const QRegularExpression rows(QStringLiteral("\\\\trowd .*?\\\\row"));
    static const QRegularExpression statistics(QStringLiteral(
        "\\{[^{}]*(packets returned successfully|Round Trip Time|ping success rate|"
        "Addresses scanned|addresses|hosts)[^{}]*\\}"));
    return MaskWithin(MaskWithin(log, rows), statistics);
}

void CompareWithGolden(const QString& log, const QString& name)
{
    const QString masked = Masked(log);
    QFile golden(GoldenPath(name));
    if (qEnvironmentVariableIntValue("KORVEX_GOLDEN_RECORD") == 1) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate)) << golden.fileName().toStdString();
        golden.write(masked.toLocal8Bit());
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    const QString expected = QString::fromLocal8Bit(golden.readAll());
    if (masked == expected)
        return;
    // The first difference, with some context, rather than two whole logs.
    qsizetype at = 0;
    while (at < masked.size() && at < expected.size() && masked[at] == expected[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 200);
    ADD_FAILURE() << name.toStdString() << " differs at byte " << at << "\nexpected: ..."
                  << expected.mid(from, 400).toStdString() << "\n  actual: ..."
                  << masked.mid(from, 400).toStdString();
}

int PingRowCount(const QString& log)
{
    // The packet number's cell, then the address's.
    static const QRegularExpression row(QStringLiteral("\\\\pard\\\\intbl  \\d+ \\\\cell \\\\pard\\\\intbl \\d"));
    return int(log.count(row));
}

class GoldenLogNetTest : public ScansFrameTest {
protected:
    void SetUp() override
    {
        ScansFrameTest::SetUp();
        options([](Options& o) { o.m_retData = false; o.m_beep = false; });
    }
    CKvoPingOptionsPaneDialog& pingPane() { return *frame->OptionPaneDialogs().m_ping; }
    void pingBox(int id, const QString& text) { box(pingPane(), id, text); }
    void runToEnd(int command, const QString& host)
    {
        run(command, host);
        ASSERT_TRUE(WaitUntil([&] { return idle(); }, 120000)) << command;
    }
    void scanToEnd(int command)
    {
        ASSERT_TRUE(frame->Commands().Execute(command)) << command;
        ASSERT_TRUE(WaitUntil([&] { return idle(); }, 120000)) << command;
    }
    // The whole log once the window has closed.
    QString ClosedLog()
    {
        frame->close();
        EXPECT_TRUE(frame->isHidden());
        return Log();
    }
};

TEST_F(GoldenLogNetTest, EveryKindOfRun)
{
    REQUIRE_TESTNET();
    // Ping: answers, a router that answers instead, silence.
    pingBox(kIdcPackets, "3");
    runToEnd(ID_PING, testnet::kTarget);
    pingBox(kIdcPackets, "2");
    runToEnd(ID_PING, testnet::kHostUnreachable);
    pingBox(kIdcPackets, "1");
    runToEnd(ID_PING, testnet::kSilentDrop);

    // A ping cancelled while its first request waits for an answer.
    pingBox(kIdcPackets, "3");
    pingBox(kIdcTimeout, "3");
    run(ID_PING, testnet::kSilentDrop);
    ASSERT_TRUE(WaitUntil([&] { return frame->StatusText() == QString("Pinging  %1....").arg(testnet::kSilentDrop); }));
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    pingBox(kIdcTimeout, "1");

    // Continuous ping by name, three cycles of one request, cancelled between cycles.
    pingBox(kIdcPackets, "1");
    pingBox(kIdcContPingInterval, "1");
    check(pingPane(), kIdcContPing, true);
    MarkNow();
    run(ID_PING, testnet::kNameOne);
    ASSERT_TRUE(WaitUntil([&] {
        return PingRowCount(Written()) == 3 && frame->StatusText().startsWith(" Continuous ping");
    }, 20000)) << Written().toStdString();
    ASSERT_TRUE(frame->Commands().Execute(ID_PING));
    ASSERT_TRUE(WaitUntil([&] { return idle(); }));
    check(pingPane(), kIdcContPing, false);
    pingBox(kIdcPackets, "3");

    // Trace with the routers' names.
    check(pingPane(), kIdcTraceDns, true);
    runToEnd(ID_TRACE, testnet::kTarget);
    check(pingPane(), kIdcTraceDns, false);

    // Lookups: a name with aliases, an address, a name that does not exist.
    runToEnd(ID_LOOKUP, testnet::kNameAlias);
    runToEnd(ID_LOOKUP, testnet::kTarget);
    runToEnd(ID_PING, testnet::kNameMissing);
    runToEnd(ID_LOOKUP, testnet::kNameMissing);

    // ListScan with names, SeqScan with names over answering and silent addresses.
    addAddresses({testnet::kTarget, testnet::kNameOne, testnet::kNameMissing, testnet::kHostUnreachable,
                  testnet::kSilentDrop});
    check(listPane(), kIdcListDns, true);
    scanToEnd(ID_LISTSCAN);
    range("198", "18", "10", "1", "10", "4");
    check(seqPane(), kIdcSeqDns, true);
    scanToEnd(ID_SEQSCAN);

    CompareWithGolden(ClosedLog(), QStringLiteral("session.rtf"));
}

class GoldenLogISPingerNetTest : public ISPingerFrameTest {};

TEST_F(GoldenLogISPingerNetTest, ServerByNameForThreeRequests)
{
    REQUIRE_TESTNET();
    Server(testnet::kNameOne);
    Interval(1);
    Toggle();
    ASSERT_TRUE(WaitUntil([&] { return isp().Sent() >= 3 && Idle(); }, 20000));
    Toggle();
    ASSERT_TRUE(WaitIdle());
    frame->close();
    EXPECT_TRUE(frame->isHidden());
    CompareWithGolden(Log(), QStringLiteral("ispinger.rtf"));
}

} // namespace
