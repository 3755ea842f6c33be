// The report of a path run in every format, against golden outputs with the times
// masked: a scripted run with a balanced hop, a hop that never answers, a router
// that limits its answers, a route change, a late answer and a host name from
// outside that each format must keep in its place.
#include "output/PathReportWriters.h"
#include "platform/RtfReader.h"
#include "probes/PathReportMaker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

IpAddress Host(int n)
{
    return IpAddress::FromV4(0xC6120000u + uint32_t(n));  // 198.18.0.n
}
const IpAddress kTarget = IpAddress::FromV4(0xC6120909u);

PathModel& Fixture()
{
    static PathModel* model = [] {
        PathParameters p;
        p.target = QStringLiteral("target.test");
        p.address = kTarget;
        p.options.mostHops = 8;
        auto* m = new PathModel(p, {LatencyWindow::Kind::Requests, 4});
        // Hop 2 balances between hosts 2 and 12 until it settles on 12; hop 3 never
        // answers; hop 4 drops every second answer; the target is hop 5.
        for (int n = 1; n <= 10; ++n) {
            PathRound round(uint64_t(n), 1'700'000'000'000 + qint64(n) * 1000, 8);
            round.Answer(1, {HopAnswerKind::TimeExceeded, 0, Host(1), 800 + uint32_t(n) * 10});
            round.Answer(2, {HopAnswerKind::TimeExceeded, 0, Host(n <= 4 && n % 2 ? 2 : 12), 2000 + uint32_t(n % 3) * 500});
            if (n % 2)
                round.Answer(4, {HopAnswerKind::TimeExceeded, 0, Host(4), 4000 + uint32_t(n) * 100});
            for (int ttl = 5; ttl <= 8; ++ttl)
                round.Answer(ttl, {HopAnswerKind::EchoReply, 0, kTarget, 5000 + uint32_t(n * n) * 10});
            m->AddRound(round.Finish(p.options.silentHops, m->KnownEnd()));
        }
        m->AddLate(4);
        m->SetHostName(Host(1), QStringLiteral("=gw|\"one\", {\\rtf}*"));
        m->SetHostName(kTarget, QStringLiteral("target.test"));
        return m;
    }();
    return *model;
}

QString Masked(const QByteArray& text)
{
    static const QRegularExpression iso(QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"));
    return QString::fromUtf8(text).replace(iso, QStringLiteral("TIME"));
}

} // namespace

// The golden files sit beside this source; KORVEX_WRITE_GOLDEN=1 writes them anew
// from what the writers give now (to be read over before committing).
TEST(PathReport, GoldenOutputs)
{
    const PathReport report = MakePathReport(Fixture(), 1'700'000'011'000);
    QStringList jsonLines;
    PathRound round(11, 1'700'000'011'000, 4);
    round.Answer(1, {HopAnswerKind::TimeExceeded, 0, Host(1), 812});
    round.Answer(2, {HopAnswerKind::Unreachable, 13, Host(2), 2345});
    for (const PathProbeOutcome& probe : ProbeOutcomes(round.Finish(5, 0)))
        jsonLines << QString::fromUtf8(PathProbeJsonLine(probe));
    PathProbeOutcome late;
    late.kind = PathProbeOutcome::Kind::Late;
    late.round = 10;
    late.hop = 4;
    late.address = QStringLiteral("198.18.0.4");
    late.rttUs = 1'234'567;
    jsonLines << QString::fromUtf8(PathProbeJsonLine(late));

    QByteArray rtf;
    for (const PathRtfLine& line : PathReportRtf(report))
        rtf += QByteArray::number(line.style) + ' ' + line.fragment.toUtf8() + '\n';
    // A path that ends unreachable at hop 2 and never reached the target, and a
    // run without a round.
    PathParameters p;
    p.target = QStringLiteral("far.test");
    p.address = kTarget;
    p.options.flow = PathFlow::Classic;
    PathModel unreachable(p);
    for (int n = 1; n <= 3; ++n) {
        PathRound r(uint64_t(n), 1'700'000'000'000 + qint64(n) * 1000, 4);
        r.Answer(1, {HopAnswerKind::TimeExceeded, 0, Host(1), 700});
        if (n != 2)
            r.Answer(2, {HopAnswerKind::Unreachable, 1, Host(2), 1500});
        unreachable.AddRound(r.Finish(5, unreachable.KnownEnd()));
    }
    const PathModel empty(p);
    const QByteArray otherTexts = PathReportText(MakePathReport(unreachable, 1'700'000'004'000)) + "----\n"
                                  + PathReportText(MakePathReport(empty, 1'700'000'004'000));

    const struct { const char* file; QByteArray got; } cases[] = {
        {"path-report-unreachable.txt", otherTexts},
        {"path-report.txt", PathReportText(report)},
        {"path-report.csv", PathReportCsv(report)},
        {"path-report.md", PathReportMarkdown(report)},
        {"path-report.json", PathReportJson(report)},
        {"path-probes.jsonl", jsonLines.join(QString()).toUtf8()},
        {"path-report.rtf", rtf},
    };
    const QDir golden(QStringLiteral(KORVEX_TEST_SOURCE_DIR "/probes/golden"));
    for (const auto& c : cases) {
        QFile file(golden.filePath(QString::fromLatin1(c.file)));
        if (qEnvironmentVariableIsSet("KORVEX_WRITE_GOLDEN")) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.file;
            file.write(Masked(c.got).toUtf8());
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
        EXPECT_EQ(Masked(c.got).toStdString(), file.readAll().toStdString()) << c.file;
    }
}

TEST(PathReport, FormatsParseBack)
{
    const PathReport report = MakePathReport(Fixture(), 1'700'000'011'000);
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(PathReportJson(report), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(json[QStringLiteral("hops")][0][QStringLiteral("hosts")][0][QStringLiteral("name")].toString(),
              QStringLiteral("=gw|\"one\", {\\rtf}*"));
    EXPECT_EQ(json[QStringLiteral("hops")][1][QStringLiteral("run")][QStringLiteral("p95_ms")].toDouble(), 3.0);

    // The RTF lines read back as one table row per hop and host, the outside name
    // as plain text in its cell.
    RtfTables tables;
    QString text;
    size_t rows = 0;
    for (const PathRtfLine& line : PathReportRtf(report))
        for (const RtfBlock& block : RtfReader::Read(QStringLiteral("{\\rtf1 ") + line.fragment, {}, tables)) {
            if (block.isRow()) {
                ++rows;
                EXPECT_EQ(block.cellCount, 14);
            }
            text += block.text + u'\n';
        }
    EXPECT_EQ(rows, 1u + 5u + 1u) << "the heading, five hops, hop 2's second host";
    EXPECT_TRUE(text.contains(QStringLiteral("=gw|\"one\", {\\rtf}* (198.18.0.1)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("the target answered at hop 5"))) << text.toStdString();
}
