// The built-in help page against the program: its links lead somewhere, and it
// names every korvex-cli command and option, every setting of the Alerts dialog
// with its range, and the Latency pane's keys, so that it keeps in step with them.
#include "cli/CliOptions.h"
#include "settings/SettingsStore.h"
#include "shell/HistoryOptionsDialog.h"
#include "shell/KvoISPingerAlertsDialog.h"
#include "support/QStringPrinter.h"

#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Answers an empty string when the resource can't be opened. The tests assert that the page or a
// section of it is not empty, so a missing resource fails there and not in a loop that has nothing
// to check.
QString Page()
{
    QFile file(QStringLiteral(":/korvex/Korvex.html"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text of the section with that id, up to the next heading.
QString Section(const QString& page, const QString& id)
{
    // Matches a heading whose tag has the id as its sole attribute. An unknown id gives an empty
    // text.
    const qsizetype start = page.indexOf(QStringLiteral("<h2 id=\"%1\">").arg(id));
    if (start < 0)
        return {};
    // The search starts one character past this heading, or it would find the heading itself and
    // cut the section to nothing. With no further heading, mid() gets -1 and takes the rest of the
    // page.
    const qsizetype end = page.indexOf(QStringLiteral("<h2"), start + 1);
    return page.mid(start, end < 0 ? -1 : end - start);
}

// As a reader sees it: tags as blanks, entities as their characters, blanks as one.
QString Plain(QString html)
{
    // The order matters. Tags go first, while "&lt;x&gt;" is still written as entities and can't
    // be taken for a tag. "&amp;" comes last, so that "&amp;lt;" ends as "&lt;" and not as "<". A
    // tag leaves a blank, so that the words of two neighbouring table cells don't run together.
    html.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.simplified();
}

} // namespace

TEST(HelpPage, EveryLinkLeadsToASectionAndEverySectionIsInTheContents)
{
    const QString page = Page();
    ASSERT_FALSE(page.isEmpty());
    QSet<QString> ids;
    // Ids have to be made of lower-case letters to be seen here; the pattern for the links below
    // has the same limit.
    static const QRegularExpression id(QStringLiteral("<h2 id=\"([a-z]+)\">"));
    for (auto it = id.globalMatch(page); it.hasNext();)
        ids << it.next().captured(1);
    for (const char* wanted : {"save", "latency", "alerts", "notices", "cli", "history"})
        EXPECT_TRUE(ids.contains(wanted)) << wanted;
    QSet<QString> linked;
    static const QRegularExpression href(QStringLiteral("href=\"#([a-z]+)\""));
    for (auto it = href.globalMatch(page); it.hasNext();)
        linked << it.next().captured(1);
    for (const QString& target : linked)
        EXPECT_TRUE(ids.contains(target)) << target.toStdString();
    // The contents must link to the sections found, except to itself.
    const QString contents = Section(page, "contents");
    for (const QString& section : ids) {
        if (section != "contents") {
            EXPECT_TRUE(contents.contains("href=\"#" + section + "\"")) << section.toStdString();
        }
    }
}

TEST(HelpPage, NamesEveryCommandAndOptionOfKorvexCli)
{
    const QString cli = Plain(Section(Page(), "cli"));
    ASSERT_FALSE(cli.isEmpty());
    // The list of commands is held against the program's own help as well as the page, so a
    // command renamed in the program fails here too.
    const QString help = CliHelpText();
    for (const char* command : {"ping", "trace", "lookup", "listscan", "seqscan", "path"}) {
        EXPECT_TRUE(help.contains(QString("korvex-cli ") + command)) << command;
        EXPECT_TRUE(cli.contains(QString("korvex-cli ") + command)) << command;
    }
    // The lookbehind keeps a match from starting inside a word: "korvex-cli" yields no "-cli", and
    // "--packets" is taken whole, not as "-packets".
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-zA-Z][a-z-]*)"));
    QSet<QString> options;
    for (auto it = option.globalMatch(help); it.hasNext();)
        options << it.next().captured(1);
    // Guards the loop below, which would pass without a check if the pattern found no options in
    // the help text.
    ASSERT_GE(options.size(), 12) << help.toStdString();
    static const QRegularExpression word(QStringLiteral("[\\w-]"));
    for (const QString& o : options) {
        // As a whole word: "-c" is not found in "--packets".
        bool named = false;
        // Tries one occurrence after another until one stands alone. "-p" at offset 1 of
        // "--packets" is refused because a hyphen precedes it. Past the end mid() gives an empty
        // string, so an option that closes the section still counts.
        for (qsizetype at = cli.indexOf(o); at >= 0 && !named; at = cli.indexOf(o, at + 1))
            named = (at == 0 || !word.match(cli.mid(at - 1, 1)).hasMatch())
                    && !word.match(cli.mid(at + o.size(), 1)).hasMatch();
        EXPECT_TRUE(named) << o.toStdString();
    }
    // The blanks on both sides keep "1" from being found in "10". Plain() supplies them for a
    // number in a table cell of its own.
    for (const char* status : {"0", "1", "2", "3", "4"})
        EXPECT_TRUE(cli.contains(QString(" ") + status + " ")) << status;
}

TEST(HelpPage, NamesEverySettingOfTheAlertsDialogWithItsRange)
{
    const QString alerts = Plain(Section(Page(), "alerts"));
    ASSERT_FALSE(alerts.isEmpty());
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Korvex.ini"));
    // The settings file lies in a fresh directory, so the boxes show what the dialog falls back to
    // without stored settings, and the page has to state those values.
    CKvoISPingerAlertsDialog dialog(store);
    auto* form = qobject_cast<QFormLayout*>(dialog.layout());
    ASSERT_TRUE(form);
    int rows = 0;
    for (int row = 0; row < form->rowCount(); ++row) {
        auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)
                                                ? form->itemAt(row, QFormLayout::LabelRole)->widget()
                                                : nullptr);
        auto* box = qobject_cast<QSpinBox*>(form->itemAt(row, QFormLayout::FieldRole)
                                                ? form->itemAt(row, QFormLayout::FieldRole)->widget()
                                                : nullptr);
        // Rows without both a label and a spin box are passed over; the count after the loop shows
        // when one of the expected rows drops out this way.
        if (!label || !box)
            continue;
        ++rows;
        const QString name = label->text().chopped(1);  // without its colon
        const QString range = QStringLiteral("%1 to %2").arg(box->minimum()).arg(box->maximum());
        // A row labelled "Foo:" with a range of 1 to 9 and a value of 3 has to appear as "Foo 1 to
        // 9 3", which is what Plain() makes of neighbouring table cells.
        EXPECT_TRUE(alerts.contains(name + " " + range + " " + QString::number(box->value())))
            << name.toStdString() << " " << range.toStdString();
        EXPECT_TRUE(alerts.contains(box->objectName())) << box->objectName().toStdString();
    }
    // A spin box added to the dialog fails here until this number is raised.
    EXPECT_EQ(rows, 6);

    const QString latency = Plain(Section(Page(), "latency"));
    for (const char* text : {"Window Kind", "Window Size", "Home", "End", "Save as PNG...", "Window: last"})
        EXPECT_TRUE(latency.contains(text)) << text;
}

TEST(HelpPage, NamesEveryHistorySettingWithItsRangeAndDefault)
{
    const QString history = Plain(Section(Page(), "history"));
    ASSERT_FALSE(history.isEmpty());
    // Default-constructed options fill the boxes, so box->value() below is the default that the
    // page must give after the range.
    HistoryOptionsDialog dialog{HistoryOptions{}, QString()};
    auto* form = qobject_cast<QFormLayout*>(dialog.layout());
    ASSERT_TRUE(form);
    int rows = 0;
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* boxItem = form->itemAt(row, QFormLayout::FieldRole);
        auto* label = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
        auto* box = boxItem ? qobject_cast<QSpinBox*>(boxItem->widget()) : nullptr;
        if (!label || !box)
            continue;
        ++rows;
        const QString name = label->text().chopped(1);
        const QString range = QStringLiteral("%1 to %2").arg(box->minimum()).arg(box->maximum());
        EXPECT_TRUE(history.contains(name + " " + range + " " + QString::number(box->value())))
            << name.toStdString() << " " << range.toStdString();
    }
    EXPECT_EQ(rows, 4);
    for (const char* key : {"Raw Days", "Minute Days", "Hour Days", "Size Limit MB", "History...",
                            "Save History As...", "korvex-cli history", "Outages"})
        EXPECT_TRUE(history.contains(key)) << key;
}
