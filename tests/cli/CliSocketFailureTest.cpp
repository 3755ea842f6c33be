// The exit-4 message names the family whose echo socket did not open.
#include "cli/CliSocketFailure.h"

#include "support/QStringPrinter.h"

#include <QCoreApplication>
#include <cerrno>
#include <gtest/gtest.h>

// The two lines of the message are checked apart: in these cases the family picks the first and
// the error number the second. EACCES and EPERM both lead to the group advice, EAFNOSUPPORT to the
// system's refusal.
TEST(CliSocketFailure, NamesTheFamily)
{
    const struct { IpAddress::Family family; int error; const char* first; const char* advice; } cases[] = {
        {IpAddress::Family::V4, EACCES, "no ICMP echo socket opens for this user.", "To allow ICMP sockets, add your group"},
        {IpAddress::Family::V6, EPERM, "no ICMPv6 echo socket opens for this user.", "To allow ICMP sockets, add your group"},
        {IpAddress::Family::V6, EAFNOSUPPORT, "no ICMPv6 echo socket opens for this user.",
         "The system refused an ICMP socket: "},
    };
    for (const auto& c : cases) {
        const QStringList lines = CliNoEchoSocketMessage(c.family, c.error).split(u'\n');
        // Stops here on a wrong count, as lines[1] below would be out of range.
        ASSERT_EQ(lines.size(), 2) << c.first;
        EXPECT_EQ(lines[0], c.first);
        EXPECT_TRUE(lines[1].startsWith(c.advice)) << lines[1].toStdString();
    }
}
