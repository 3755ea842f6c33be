// The runs' records in the real main window offscreen against loopback: a ping and
// a SeqScan and a ListScan saved as CSV and JSON Lines, and the records going with the Results text.
#include "ScansFrameTest.h"

#include "output/RunRecords.h"
#include "support/ModalDriver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

class ResultsRecordsTest : public ScansFrameTest {
protected:
    const RunRecords& records() { return frame->Session().Records(); }
    void runToEnd(int command, const QString& host = QString())
    {
        if (!host.isEmpty())
            frame->HostEdit()->setText(host);
        ASSERT_TRUE(frame->Commands().Execute(command)) << command;
        ASSERT_TRUE(WaitUntil([&] { return idle(); }, 60000));
    }
    bool saveEnabled()
    {
        frame->RefreshCommandStates();
        return frame->Commands().State(ID_SAVE_RESULTS_AS).enabled;
    }
    static QByteArrayList Lines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QByteArrayList lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

TEST_F(ResultsRecordsTest, PingAndSeqScanSavedAsCsvAndJsonLines)
{
    EXPECT_FALSE(saveEnabled());
    // Verbose off and "only failures": no rows, yet every request is a record.
    options([](Options& o) { o.m_verbose = false; });
    runToEnd(ID_PING, "127.0.0.1");
    range("127", "0", "0", "1", "0", "3");
    check(seqPane(), kIdcSeqScanShowFail, true);
    runToEnd(ID_SEQSCAN);
    addAddresses({"127.0.0.1", "localhost"});
    check(listPane(), kIdcListScanShowFail, true);
    runToEnd(ID_LISTSCAN);
    ASSERT_EQ(records().size(), 8);
    EXPECT_TRUE(saveEnabled());
    ASSERT_EQ(records().Runs().size(), 3u);

    const QString csv = m_dir.filePath("runs.csv");
    ASSERT_TRUE(frame->SaveResultsTo(csv));
    const QByteArrayList rows = Lines(csv);
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0], "run_id,run_kind,time,target,address,seq,outcome,rtt_ms,ttl,bytes,dns_name\r");

    const QString jsonl = m_dir.filePath("runs.jsonl");
    ASSERT_TRUE(frame->SaveResultsTo(jsonl));
    const QByteArrayList objects = Lines(jsonl);
    ASSERT_EQ(objects.size(), 8);
    const struct {
        int runId;
        const char* kind;
        const char* target;
        const char* address;
        int seq;
    } expected[] = {
        {1, "ping", "127.0.0.1", "127.0.0.1", 1},     {1, "ping", "127.0.0.1", "127.0.0.1", 2},
        {1, "ping", "127.0.0.1", "127.0.0.1", 3},     {2, "seqscan", "127.0.0.1", "127.0.0.1", 1},
        {2, "seqscan", "127.0.0.2", "127.0.0.2", 1},  {2, "seqscan", "127.0.0.3", "127.0.0.3", 1},
        {3, "listscan", "127.0.0.1", "127.0.0.1", 1}, {3, "listscan", "localhost", "127.0.0.1", 1},
    };
    for (int i = 0; i < 8; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(objects[i]).object();
        EXPECT_EQ(o["run_id"].toInt(), expected[i].runId) << i;
        EXPECT_EQ(o["run_kind"].toString(), expected[i].kind) << i;
        EXPECT_EQ(o["target"].toString(), expected[i].target) << i;
        EXPECT_EQ(o["address"].toString(), expected[i].address) << i;
        EXPECT_EQ(o["seq"].toInt(), expected[i].seq) << i;
        EXPECT_EQ(o["outcome"].toString(), "answered") << i;
        EXPECT_TRUE(o["rtt_ms"].isDouble()) << i;
        EXPECT_GE(o["rtt_ms"].toDouble(), 0.0) << i;
        EXPECT_TRUE(o["time"].toString().endsWith('Z')) << i;
        // The CSV holds the same records in the same order.
        EXPECT_TRUE(rows[i + 1].startsWith(QByteArray::number(expected[i].runId) + ',')) << i;
        EXPECT_TRUE(rows[i + 1].contains(QByteArray(",") + expected[i].target + ",")) << i;
    }
}

TEST_F(ResultsRecordsTest, AFailedSaveNamesThePathAndKeepsNothing)
{
    runToEnd(ID_PING, "127.0.0.1");
    ModalDriver driver;
    const QString path = m_dir.filePath("missing/runs.csv");
    EXPECT_FALSE(frame->SaveResultsTo(path));
    ASSERT_EQ(driver.seen().size(), 1);
    EXPECT_EQ(driver.seen()[0].title, "Save Results Error");
    EXPECT_TRUE(driver.seen()[0].text.contains(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ResultsRecordsTest, RecordsGoWithTheResultsText)
{
    // Cleared by the size pane, by the Results toolbar, and purged at the limit.
    const std::function<void()> purges[] = {
        [&] { frame->Commands().Execute(ID_PANE_RESULTS_SIZE); },
        [&] { frame->ResultsPane()->ExecuteCommand(ID_EDIT_CLEAR_ALL); },
        [&] {
            options([](Options& o) { o.m_purgeStatus = 0; });
            frame->Session().WriteResult(QStringLiteral("{x} \\par }"), QString(), 0);
            options([](Options& o) { o.m_purgeStatus = 1; });
        },
    };
    for (const auto& purge : purges) {
        runToEnd(ID_PING, "127.0.0.1");
        ASSERT_EQ(records().size(), 3);
        purge();
        EXPECT_TRUE(records().isEmpty());
        EXPECT_FALSE(saveEnabled());
    }
}

} // namespace
