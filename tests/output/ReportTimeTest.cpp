/*
 * Checks that the report time text and the log stamp keep English month names while the C
 * library's time locale is German or Russian. Both tests walk kForeignLocales, hold a
 * ScopedTimeLocale for the length of each pass and judge month names by kMonths. The second test
 * also follows the stamp into the bytes of a log file.
 */
#include "output/LogFile.h"
#include "output/ReportTime.h"
#include "support/QStringPrinter.h"
#include "support/ScopedTimeLocale.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Time locales whose month names are not English; Russian ones are not even ASCII.
const char* const kForeignLocales[] = {"de_DE.UTF-8", "ru_RU.UTF-8"};

bool IsAscii(const QByteArray& bytes)
{
    // The cast matters where char is signed: a byte such as 0xD0 would be negative there and slip
    // under 0x7f.
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7f)
            return false;
    return true;
}

} // namespace

TEST(ReportTime, EnglishMonthsWhateverTheTimeLocale)
{
    for (const char* locale : kForeignLocales) {
        ScopedTimeLocale scoped(locale);
        // Stopping here keeps the test from passing under a locale that was not set, where English
        // names prove nothing.
        ASSERT_TRUE(scoped.ok()) << locale << " is missing: scripts/setup.sh generates it";
        // The locale is in force: the C library now names December otherwise.
        std::tm december {};
        december.tm_mon = 11;
        char name[64];
        ASSERT_GT(std::strftime(name, sizeof name, "%b", &december), 0u);
        // December tells the languages apart, since German shortens it to Dez; January is Jan in
        // both.
        EXPECT_STRNE(name, "Dec") << locale;

        EXPECT_EQ(ReportTimeText(QDateTime(QDate(2024, 12, 15), QTime(13, 4, 5))), "Dec 15, 2024  13:04:05");
        EXPECT_EQ(ReportTimeText(QDateTime(QDate(2025, 3, 7), QTime(0, 0, 9))), "Mar 07, 2025  00:00:09");
        for (int month = 1; month <= 12; ++month)
            EXPECT_TRUE(ReportTimeText(QDateTime(QDate(2024, month, 1), QTime(12, 0))).startsWith(kMonths[month - 1]))
                << locale << " " << month;
    }
}

TEST(ReportTime, LogStampIsEnglishAsciiInAnyTimeLocale)
{
    const QRegularExpression stamp(R"(^ \\par \{(\w{3}) \d{2}, \d{4}  \d{2}:\d{2}:\d{2}\} \\par \}$)");
    for (const char* locale : kForeignLocales) {
        ScopedTimeLocale scoped(locale);
        ASSERT_TRUE(scoped.ok()) << locale;
        const QRegularExpressionMatch match = stamp.match(LogFile::StampText());
        ASSERT_TRUE(match.hasMatch()) << LogFile::StampText().toStdString();
        // The pattern's three word characters would accept Dez as well, so the month is also
        // looked up in the English list.
        EXPECT_TRUE(std::find(std::begin(kMonths), std::end(kMonths), match.captured(1)) != std::end(kMonths))
            << match.captured(1).toStdString();

        // What reaches the file is the same plain ASCII.
        QTemporaryDir dir;
        LogFile log;
        log.setFileName(dir.filePath("stamp.rtf"));
        log.OpenLogAtStartup(true);
        ASSERT_TRUE(log.isOpen());
        log.Close();
        QFile file(dir.filePath("stamp.rtf"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(IsAscii(bytes)) << bytes.toStdString();
    }
}
