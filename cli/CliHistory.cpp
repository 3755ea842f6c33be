/*
 * Runs the history command from its argument list to its exit status. The command line is checked
 * in full before the history file is opened, so a typing mistake costs no reading and leaves
 * standard output empty. The reader's target list then drives what follows: without a TARGET it is
 * the output itself, with one it is narrowed to the entries of that name, whose samples or rollups
 * are read one entry after the other. Rows go to standard output, either as aligned text built
 * here or through the shared record writers for csv and jsonl. Each failure goes through one
 * helper that writes to standard error and hands back the status to return.
 */
#include "cli/CliHistory.h"

#include "cli/CliExitStatus.h"
#include "history/HistoryExport.h"
#include "history/HistoryStore.h"
#include "resources/MakerInfo.h"
#include "resources/StringTable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

const QString kProgram = QStringLiteral("korvex-cli");

// The options are members so that the code can ask the parser about them by object instead of
// repeating their names. Their initializers run before the constructor body, which registers them.
// The help text and the run each build a parser of their own.
struct HistoryParser {
    QCommandLineParser parser;
    QCommandLineOption since{QStringLiteral("since"), QStringLiteral("From this time on (default: the first sample)."),
                             QStringLiteral("TIME")};
    QCommandLineOption until{QStringLiteral("until"), QStringLiteral("Up to this time (default: now)."),
                             QStringLiteral("TIME")};
    QCommandLineOption tier{QStringLiteral("tier"),
                            QStringLiteral("raw (every request, the default), minute or hour (rollups)."),
                            QStringLiteral("raw|minute|hour")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("Rows as text (aligned), csv or jsonl (JSON Lines). Default: text."),
                              QStringLiteral("text|csv|jsonl")};
    QCommandLineOption file{QStringLiteral("file"),
                            QStringLiteral("Reads this history file instead of the user's (a file moved aside, too)."),
                            QStringLiteral("PATH")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help and exits.")};

    HistoryParser()
    {
        // With this mode a single dash works as two do: "-tier hour" is read as "--tier hour".
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        // Options may follow the TARGET, as in "history HOST --since 2h".
        parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
        for (const QCommandLineOption* option : {&since, &until, &tier, &format, &file, &help})
            parser.addOption(*option);
        // The command word is a positional argument too, so the TARGET is found at index 1, not 0.
        parser.addPositionalArgument(QStringLiteral("history"), QStringLiteral("The command."), QStringLiteral("history"));
        parser.addPositionalArgument(QStringLiteral("TARGET"),
                                     QStringLiteral("The target as the run had it; without one, the targets kept."),
                                     QStringLiteral("[TARGET]"));
    }
};

// Returns the status it was given, so that a caller can write "return Fail(...)". The pointer to
// the help appears only for a bad command line; with an unreadable file or an unknown target it
// would not help.
int Fail(const QString& why, int status = kCliBadCommandLine)
{
    QTextStream(stderr) << kProgram << ": " << why
                        << (status == kCliBadCommandLine ? QStringLiteral("\nSee korvex-cli history --help.\n")
                                                         : QStringLiteral("\n"));
    return status;
}

QString LocalTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Microseconds as milliseconds with three decimals, done in whole numbers: 12005 gives 12 and 5,
// and the padding to three digits makes that "12.005" instead of "12.5". A negative value stands
// for no measurement and shows as dashes.
QString Ms(int64_t micros)
{
    if (micros < 0)
        return QStringLiteral("----");
    return QStringLiteral("%1.%2").arg(micros / 1000).arg(micros % 1000, 3, 10, QLatin1Char('0'));
}

// Cells padded to their widths, the last one not; a line break at the end.
QString Line(const QStringList& cells, const QList<int>& widths)
{
    // A cell longer than its width is not cut; it pushes the rest of its row to the right. A cell
    // without a width counts as width 0.
    QString line;
    for (int i = 0; i < cells.size(); ++i) {
        if (i)
            line += QStringLiteral("  ");
        const int width = i < widths.size() ? widths[i] : 0;
        line += i + 1 < cells.size() ? cells[i].leftJustified(width) : cells[i];
    }
    // An empty last cell would leave the padding of the cells before it at the end of the row.
    while (line.endsWith(u' '))
        line.chop(1);
    return line + u'\n';
}

// One width per column, in the order of the header rows in RunCliHistory. 23 is the length of what
// LocalTime returns. The last number has no effect, because Line does not pad the last cell.
const QList<int> kListWidths{24, 15, 23, 23};
const QList<int> kSampleWidths{23, 24, 15, 20, 9};
const QList<int> kRollupWidths{23, 24, 15, 6, 6, 9, 9, 9, 9, 9, 9};

} // namespace

bool IsHistoryCommand(const QStringList& arguments)
{
    // Only the first argument counts, and its case matters: "korvex-cli --format csv history" is
    // not taken for this command.
    return arguments.size() > 1 && arguments[1] == u"history";
}

// Tries the forms from the narrowest to the widest: now, a span back from now, a date with a time,
// a bare date. The caller passes the current time in, so that several times on one command line
// are measured from the same moment.
std::optional<qint64> ParseHistoryTime(const QString& text, qint64 nowMs)
{
    const QString t = text.trimmed();
    if (t == u"now")
        return nowMs;
    // Six digits at most keep the product far inside 64 bits, even in weeks. The letters are lower
    // case, and m means minutes. "2h" gives nowMs - 2 * 3,600,000.
    static const QRegularExpression back(QStringLiteral("^(\\d{1,6})([smhdw])$"));
    if (const QRegularExpressionMatch m = back.match(t); m.hasMatch()) {
        static const QHash<QChar, qint64> unit{{u's', 1000},         {u'm', 60'000},         {u'h', 3'600'000},
                                               {u'd', 86'400'000},   {u'w', 7 * 86'400'000LL}};
        return nowMs - m.captured(1).toLongLong() * unit.value(m.captured(2).front());
    }
    // Index 10 is the place right after yyyy-MM-dd. Only a blank there becomes the T of the ISO
    // form; the size check keeps shorter text from being indexed past its end.
    QString iso = t;
    if (iso.size() > 10 && iso[10] == u' ')
        iso[10] = u'T';
    QDateTime when = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(iso, Qt::ISODate);
    if (!when.isValid()) {
        const QDate day = QDate::fromString(iso, Qt::ISODate);
        // A bare date means the first moment of that day in local time, so "--until 2026-12-17"
        // leaves out the 17th itself.
        if (day.isValid())
            when = day.startOfDay();
    }
    if (!when.isValid())
        return std::nullopt;
    return when.toMSecsSinceEpoch();
}

QString CliHistoryHelpText()
{
    HistoryParser p;
    QString text = p.parser.helpText();
    // Drops Qt's own usage line, which the text below replaces. Without a line break indexOf gives
    // -1, and nothing is removed.
    text.remove(0, text.indexOf(u'\n') + 1);
    return QStringLiteral(
               "Usage: korvex-cli history [TARGET] [--since TIME] [--until TIME] [--tier raw|minute|hour]\n"
               "                          [--format text|csv|jsonl] [--file PATH]\n"
               "Lists the targets the history keeps, with their first and last sample; with a TARGET,\n"
               "its samples (or its minute or hour rollups) in the range.\n"
               "TIME: 2026-12-17, 2026-12-17T22:00, \"2026-12-17 22:00:05\" (local time unless it ends\n"
               "in Z or an offset), now, or back from now: 90s, 30m, 2h, 7d, 2w.\n"
               "Exit status: 0 done, 2 no history of that target, 3 bad command line, 4 the history\n"
               "file cannot be read.\n")
           + text;
}

int RunCliHistory(const QStringList& arguments)
{
    // Qt derives per-user locations from these two names, so they are set before the history path
    // is asked for. An organization name already set is kept. The application name is compared
    // instead, because Qt fills it with the name of the executable when nobody has set it.
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(LoadString(kStrCompanyName));
    if (QCoreApplication::applicationName() != MakerInfo::ProductName)
        QCoreApplication::setApplicationName(MakerInfo::ProductName);

    HistoryParser p;
    // parse() only reports, where process() would print and end the program itself. An unknown
    // option is an error even next to --help.
    if (!p.parser.parse(arguments))
        return Fail(p.parser.errorText());
    if (p.parser.isSet(p.help)) {
        QTextStream(stdout) << CliHistoryHelpText();
        return kCliAllAnswered;
    }
    const QStringList positional = p.parser.positionalArguments();
    if (positional.size() > 2)
        return Fail(QStringLiteral("one TARGET only: \"%1\" is too many").arg(positional[2]));
    const QString target = positional.size() > 1 ? positional[1] : QString();
    // An empty argument, such as a quoted shell variable that is not set, would otherwise pass for
    // no TARGET and list everything.
    if (positional.size() > 1 && target.trimmed().isEmpty())
        return Fail(QStringLiteral("the TARGET is empty"));

    // One reading of the clock serves both ends: "--since 2h --until now" spans exactly 7,200,000
    // ms. The default end lies one millisecond past now, so "--since now" alone still makes a
    // range.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 since = 0, until = now + 1;
    for (const auto& [option, value] : {std::pair{&p.since, &since}, std::pair{&p.until, &until}}) {
        if (!p.parser.isSet(*option))
            continue;
        const std::optional<qint64> time = ParseHistoryTime(p.parser.value(*option), now);
        if (!time)
            return Fail(QStringLiteral("--%1 takes a time (2026-12-17T22:00, 2h, 7d, now), not \"%2\"")
                            .arg(option->names().front(), p.parser.value(*option)));
        *value = *time;
    }
    // Equal times are refused as well, and so is a --since in the future without an --until.
    if (until <= since)
        return Fail(QStringLiteral("--until comes before --since"));

    HistoryTier tier = HistoryTier::Raw;
    if (p.parser.isSet(p.tier)) {
        const QString name = p.parser.value(p.tier);
        if (name == u"raw")
            tier = HistoryTier::Raw;
        else if (name == u"minute")
            tier = HistoryTier::Minute;
        else if (name == u"hour")
            tier = HistoryTier::Hour;
        else
            return Fail(QStringLiteral("--tier is raw, minute or hour, not \"%1\"").arg(name));
    }
    std::optional<RecordFormat> format;   // text when empty
    if (p.parser.isSet(p.format)) {
        const QString name = p.parser.value(p.format);
        if (name == u"csv")
            format = RecordFormat::Csv;
        else if (name == u"jsonl")
            format = RecordFormat::JsonLines;
        else if (name != u"text")
            return Fail(QStringLiteral("--format is text, csv or jsonl, not \"%1\"").arg(name));
    }
    // The listing has no use for a range or a tier, so they are refused here instead of being
    // silently ignored.
    if (target.isEmpty() && (p.parser.isSet(p.tier) || p.parser.isSet(p.since) || p.parser.isSet(p.until)))
        return Fail(QStringLiteral("--since, --until and --tier need a TARGET"));

    const QString path = p.parser.isSet(p.file) ? p.parser.value(p.file) : HistoryFilePath();
    HistoryReader reader(path);
    const bool exists = reader.Exists();
    std::vector<HistoryTarget> targets = exists ? reader.Targets() : std::vector<HistoryTarget>{};
    // Asked after Targets(), so that a failure while reading the list is caught too. A missing
    // file is no failure when it is the user's own: the list is then just empty. A missing file
    // named with --file is one, handled next.
    if (exists && !reader.Status().Ok())
        return Fail(QStringLiteral("cannot read the history %1: %2").arg(path, reader.Status().text), kCliSystemFailure);
    if (!exists && p.parser.isSet(p.file))
        return Fail(QStringLiteral("there is no history file %1").arg(path), kCliSystemFailure);

    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    if (target.isEmpty()) {
        if (format) {
            RollupWriter writer(out, *format, RollupWriter::Shape::TargetSpans);
            for (const HistoryTarget& t : targets)
                writer.Write(TargetSpanRecord{RunKindOfSource(t.source), t.target, t.firstMs, t.lastMs});
            writer.Flush();
        } else {
            QString text = Line({"Target", "Source", "First sample", "Last sample"}, kListWidths);
            for (const HistoryTarget& t : targets)
                text += Line({t.target, HistorySourceName(t.source).toString(), LocalTime(t.firstMs), LocalTime(t.lastMs)},
                             kListWidths);
            out.write(text.toUtf8());
        }
        return kCliAllAnswered;
    }

    // The name must match exactly, case included. One target can have several entries, for
    // instance from different sources, and all of them are shown.
    std::vector<HistoryTarget> chosen;
    for (const HistoryTarget& t : targets)
        if (t.target == target)
            chosen.push_back(t);
    if (chosen.empty())
        return Fail(QStringLiteral("the history holds nothing of %1").arg(target), kCliNameNotFound);

    if (format) {
        if (const std::optional<QString> why = WriteHistory(reader, chosen, since, until, tier, *format, out))
            return Fail(*why, kCliSystemFailure);
        return kCliAllAnswered;
    }
    // Rows gather here and are written out whenever the text passes 65,536 characters, so memory
    // stays bounded however long the range is. The header leaves with the first batch.
    QString text;
    const auto flush = [&] {
        out.write(text.toUtf8());
        text.clear();
    };
    if (tier == HistoryTier::Raw)
        text = Line({"Time", "Target", "Source", "Outcome", "RTT(ms)"}, kSampleWidths);
    else
        text = Line({"Time", "Target", "Source", "Sent", "Lost", "Min(ms)", "Mean(ms)", "Max(ms)", "p50(ms)", "p95(ms)",
                     "Jitter(ms)"},
                    kRollupWidths);
    bool ok = true;
    for (const HistoryTarget& t : chosen) {
        const QString source = HistorySourceName(t.source).toString();
        if (tier == HistoryTier::Raw) {
            // The call stands to the left of && on purpose: the remaining entries are still read
            // after one has failed, and ok stays false once it is. With the sides swapped, the
            // first failure would skip them.
            ok = reader.Samples(t.id, since, until, [&](const HistorySample& s) {
                text += Line({LocalTime(s.timeMs), t.target, source, OutcomeName(s.outcome).toString(),
                              s.Answered() ? Ms(s.rttUs) : QStringLiteral("----")},
                             kSampleWidths);
                if (text.size() > 1 << 16)
                    flush();
            }) && ok;
        } else {
            ok = reader.Rollups(t.id, tier, since, until, [&](const HistoryRollup& r) {
                const RollupRecord c = RecordOfRollup(t, tier, r);
                text += Line({LocalTime(r.startMs), t.target, source, QString::number(r.sent), QString::number(r.lost),
                              Ms(c.minMicros), Ms(c.meanMicros), Ms(c.maxMicros), Ms(c.p50Micros), Ms(c.p95Micros),
                              Ms(c.jitterMicros)},
                             kRollupWidths);
                if (text.size() > 1 << 16)
                    flush();
            }) && ok;
        }
    }
    // Comes before the check of ok, so that the rows read up to a failure are still shown ahead of
    // the error. A range without rows leaves just the header and counts as done.
    flush();
    if (!ok)
        return Fail(QStringLiteral("cannot read the history %1: %2").arg(path, reader.Status().text), kCliSystemFailure);
    return kCliAllAnswered;
}
