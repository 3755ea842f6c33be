// The series of the runs, one a target: a run of a target seen before goes on in
// its series, the empty series of the start takes the first target, and past the
// bound the series begun longest ago goes, never the current one of a kind.
#include "probes/LatencySeriesList.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using Kind = LatencySeriesList::Kind;

QStringList Titles(const LatencySeriesList& list)
{
    QStringList titles;
    for (const LatencyModel* series : list.Series())
        titles << series->Title();
    return titles;
}

} // namespace

TEST(LatencySeriesList, OneSeriesATargetAndTheBoundDropsTheOldestIdle)
{
    LatencySeriesList list(3);
    EXPECT_EQ(Titles(list), (QStringList{"Ping", "ISPinger"}));
    QStringList removed;
    QObject::connect(&list, &LatencySeriesList::removing, [&](LatencyModel* s) { removed << s->Title(); });

    const struct {
        Kind kind;
        const char* address;
        const char* typed;
        QStringList after;
        QStringList removed;   // by this step
    } steps[] = {
        {Kind::Ping, "127.0.0.9", "127.0.0.9", {"Ping 127.0.0.9", "ISPinger"}, {}},
        {Kind::Ping, "127.0.0.1", "127.1", {"Ping 127.0.0.9", "ISPinger", "Ping 127.0.0.1 (127.1)"}, {}},
        {Kind::ISPinger, "127.0.0.2", "127.0.0.2", {"Ping 127.0.0.9", "ISPinger 127.0.0.2", "Ping 127.0.0.1 (127.1)"}, {}},
        {Kind::Ping, "127.0.0.3", "127.0.0.3",
         {"ISPinger 127.0.0.2", "Ping 127.0.0.1 (127.1)", "Ping 127.0.0.3"}, {"Ping 127.0.0.9"}},
        // Seen before: its series again, with the host text of this run.
        {Kind::Ping, "127.0.0.1", "127.0.0.1", {"ISPinger 127.0.0.2", "Ping 127.0.0.1", "Ping 127.0.0.3"}, {}},
        {Kind::Ping, "127.0.0.4", "127.0.0.4",
         {"ISPinger 127.0.0.2", "Ping 127.0.0.1", "Ping 127.0.0.4"}, {"Ping 127.0.0.3"}},
        // The ISPinger's series was begun first of all, but was current until now.
        {Kind::ISPinger, "127.0.0.5", "localhost",
         {"Ping 127.0.0.1", "Ping 127.0.0.4", "ISPinger 127.0.0.5 (localhost)"}, {"ISPinger 127.0.0.2"}},
    };
    int step = 0;
    for (const auto& s : steps) {
        removed.clear();
        LatencyModel& series = list.Begin(s.kind, s.address, s.typed);
        EXPECT_EQ(&list.Current(s.kind), &series) << step;
        EXPECT_EQ(list.AddressOf(&series), s.address) << step;
        EXPECT_EQ(list.KindOf(&series), s.kind) << step;
        EXPECT_EQ(Titles(list), s.after) << step;
        EXPECT_EQ(removed, s.removed) << step;
        EXPECT_LE(list.Series().size(), size_t(list.Bound())) << step;
        ++step;
    }
}

// Each series counts its own requests; a series that held requests is no empty
// one for the next target to take.
TEST(LatencySeriesList, EachSeriesKeepsItsOwnRequests)
{
    LatencySeriesList list;
    EXPECT_EQ(list.Bound(), LatencySeriesList::kDefaultBound);
    list.Current(Kind::Ping).Add(1000, LatencyOutcome::Answered, 50);
    LatencyModel& nine = list.Begin(Kind::Ping, "127.0.0.9", "127.0.0.9");
    EXPECT_EQ(Titles(list), (QStringList{"Ping", "ISPinger", "Ping 127.0.0.9"}));
    nine.Add(2000, LatencyOutcome::TimedOut);
    LatencyModel& one = list.Begin(Kind::Ping, "127.0.0.1", "127.0.0.1");
    one.Add(3000, LatencyOutcome::Answered, 60);
    one.Add(4000, LatencyOutcome::Answered, 70);
    EXPECT_EQ(&list.Begin(Kind::Ping, "127.0.0.9", "127.0.0.9"), &nine);
    EXPECT_EQ(nine.SessionFigures().sent, 1u);
    EXPECT_EQ(nine.SessionFigures().lost, 1u);
    EXPECT_EQ(one.SessionFigures().sent, 2u);
    EXPECT_EQ(one.SessionFigures().lost, 0u);
}
