/*
 * Checks the guard that keeps QSettings from decoding long variant values out of an INI file.
 * WithoutUnsafeLines and AsUtf8 are tried on byte strings in memory and answer nullopt when
 * nothing has to change. The later tests put real files on disk, some with a line from
 * NestedVariantLine, and pass them to a SettingsStore or to GuardSettingsFile. Each of those files
 * is written in a block of its own, so that it is closed and flushed before it is opened again.
 */
#include "settings/SettingsFileGuard.h"

#include "settings/SettingsStore.h"

#include "support/QStringPrinter.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SettingsFileGuardTest, TakesOutTheLongLinesQSettingsWouldDecodeAsVariants)
{
    struct Case
    {
        const char* what;
        QByteArray in;
        // nullopt means that the input can stay as it is. It differs from an empty array, which is
        // the result when the whole input is taken out.
        std::optional<QByteArray> out;
    };
    // The limit used below is 10 bytes. Length alone is no reason to act: "Long=0123456789ABC" has
    // 18 bytes and stays, while "L=a, @Variant(9)" has 16 and is emptied. The line break stays,
    // and a value spread over two lines leaves just one.
    const Case cases[] = {
        {"short lines", "[S]\nA=1\nB=2\n", std::nullopt},
        {"a long plain value stays", "[S]\nA=1\nLong=0123456789ABC\nB=2\n", std::nullopt},
        {"a long variant", "[S]\nA=1\nLong=@Variant(89AB)\nB=2\n", QByteArray("[S]\nA=1\n\nB=2\n")},
        {"a variant in a list", "A=1\nL=a, @Variant(9)\nB=2\n", QByteArray("A=1\n\nB=2\n")},
        {"a value continued by a backslash", "A=1\nL=@Var\\\niant(AB)\nB=2\n", QByteArray("A=1\n\nB=2\n")},
        {"an escaped at sign", "A=1\nL=\\x40Variant(0)\nB=2\n", QByteArray("A=1\n\nB=2\n")},
        {"a quoted value across lines", "A=1\nL=\"@Variant(\n456789\"\nB=2\n", QByteArray("A=1\n\nB=2\n")},
        {"an escaped quote", "A=\"a\\\"b\"\nB=0123456789ABC\nC=3\n", std::nullopt},
        {"carriage returns", "A=1\rB=@Variant(9ABC)\rC=3\r", QByteArray("A=1\r\rC=3\r")},
        {"a long comment", "; 0123456789ABCDEF \"odd\nA=1\n", std::nullopt},
        {"a comment after a value", "A=1 ; @Variant(0123456789ABCDEF\n", std::nullopt},
        {"a long section header", "[0123456789\\B]\nA=1\n", QByteArray("[%25%25long]\nA=1\n")},
        {"only a long line", "@Variant(0123456789ABCDEF", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithoutUnsafeLines(c.in, 10), c.out);
    }
}

TEST(SettingsFileGuardTest, BytesThatAreNoUtf8BecomeTheirLatin1Characters)
{
    EXPECT_EQ(AsUtf8("plain [S]\nA=caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"), std::nullopt);
    // 0xE9 would start a three-byte sequence, but a line break follows it, so the byte is taken as
    // U+00E9 and written as C3 A9.
    EXPECT_EQ(AsUtf8("A=caf\xe9\n"), QByteArray("A=caf\xc3\xa9\n"));
    EXPECT_EQ(AsUtf8("\xc3"), QByteArray("\xc3\x83"));                  // cut short
    EXPECT_EQ(AsUtf8("\xc0\xaf"), QByteArray("\xc3\x80\xc2\xaf"));      // overlong
    EXPECT_EQ(AsUtf8("\xed\xa0\x80"), QByteArray("\xc3\xad\xc2\xa0\xc2\x80"));  // a surrogate
    EXPECT_EQ(AsUtf8("\xff\x41"), QByteArray("\xc3\xbf\x41"));
}

// "@Variant(...)" holding a list nested depth times, escaped as QSettings writes it.
QByteArray NestedVariantLine(int depth)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // A level is a type id and a list length of 1, 8 bytes together, so 300000 levels make 2.4 MB
    // before escaping. A reader that decodes lists by recursion goes one call deeper per level.
    for (int i = 0; i < depth; ++i)
        stream << quint32(QMetaType::QVariantList) << quint32(1);
    stream << quint32(QMetaType::Int) << qint32(5);
    QByteArray escaped;
    for (const char byte : payload) {
        // As a signed char, a byte from 0x80 up would be negative, and number() would not give its
        // two hex digits.
        const auto c = static_cast<unsigned char>(byte);
        if (c == '\\')
            escaped += "\\\\";
        else if (c == 0)
            escaped += "\\0";
        else if (c < 0x20 || c >= 0x7f)
            escaped += "\\x" + QByteArray::number(c, 16);
        else
            escaped += char(c);
    }
    return "V=@Variant(" + escaped + ")\n";
}

TEST(SettingsFileGuardTest, ACraftedDeeplyNestedValueDoesNotCrashTheStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Korvex.ini");
    // Good values stand on both sides of the crafted one, so the reads below show that just this
    // line is dropped.
    const QByteArray crafted =
        "[Options]\nPackets=int:7\n" + NestedVariantLine(300000) + "Hops=int:9\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(crafted);
    }
    SettingsStore store(path);
    EXPECT_EQ(store.ReadInt("Options", "Packets", 5), 7);
    EXPECT_EQ(store.ReadInt("Options", "Hops", 30), 9);
    EXPECT_FALSE(store.HasValue("Options", "V"));
    EXPECT_TRUE(store.WriteInt("Options", "Timeout", 3));

    // The same file put in place by another program while the store is open.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(crafted + "[More]\nX=int:1\n");
    }
    store.Sync();
    EXPECT_EQ(store.ReadInt("More", "X", 0), 1);
    EXPECT_FALSE(store.HasValue("Options", "V"));
}

TEST(SettingsFileGuardTest, SmallOrLegitimateFilesAreLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Korvex.ini");
    EXPECT_EQ(GuardSettingsFile(path).m_result, GuardResult::Clean);  // no file
    {
        SettingsStore store(path);
        SettingsStore::Batch batch(store);
        for (int i = 0; i < 3000; ++i)
            store.WriteText("ListScan\\Hosts", QString("host-%1.example").arg(i), "x");
        store.WriteText("Options", "Ping String", QString(5000, QChar(0x1f)));
        store.WriteBinary("Workspace", "State", QByteArray(8000, '\0'));
    }
    // Without this, Clean could simply mean that the whole file is shorter than one line may be.
    ASSERT_GT(QFile(path).size(), SettingsLineLimit);
    EXPECT_EQ(GuardSettingsFile(path).m_result, GuardResult::Clean);
    SettingsStore reloaded(path);
    EXPECT_EQ(reloaded.ValueNames("ListScan\\Hosts").size(), 3000);
    EXPECT_EQ(reloaded.ReadText("Options", "Ping String"), QString(5000, QChar(0x1f)));
    EXPECT_EQ(reloaded.ReadBinary("Workspace", "State"), QByteArray(8000, '\0'));
}

TEST(SettingsFileGuardTest, AFileThatCannotBeRewrittenIsUnsafe)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Korvex.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Options]\n" + NestedVariantLine(10000));
    }
    // A directory in the lock's place can be neither opened as a lock file nor deleted like one.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Korvex.ini.lock"));  // a lock that is never free
    EXPECT_EQ(GuardSettingsFile(path, 100).m_result, GuardResult::Unsafe);
}

}  // namespace
