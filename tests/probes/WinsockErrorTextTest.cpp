/*
 * Checks the message built for a socket error code: a fixed prefix with the number, then the text
 * for that code or a fallback when it has none. The expected texts sit in a table of their own, so
 * a change to any wording must be made here as well. A few literal cases pin the exact format, and
 * a sweep then compares a whole span of codes with the table, which also catches codes that gain a
 * text by mistake.
 */
#include "probes/WinsockErrorText.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Built on the first call and returned by reference. Each call yields the same map, which the
// sweep relies on when it compares an iterator from one call with end() from another.
const std::map<int, const char*>& Table()
{
    static const std::map<int, const char*> table = {
        {10004, "Interrupted system call"},
        {10009, "Bad file number"},
        {10013, "Permission denied"},
        {10014, "Bad address"},
        {10022, "Invalid argument"},
        {10024, "Too many open files"},
        {10035, "Operation would block"},
        {10036, "Operation now in progress"},
        {10037, "Operation already in progress"},
        {10038, "Socket operation on non-socket"},
        {10039, "Destination address required"},
        {10040, "Message too long"},
        {10041, "Protocol wrong type for socket"},
        {10042, "Protocol not available"},
        {10043, "Protocol not supported"},
        {10044, "Socket type not supported"},
        {10045, "Operation not supported on socket"},
        {10046, "Protocol family not supported"},
        {10047, "Address family not supported by protocol family"},
        {10048, "Address already in use"},
        {10049, "Can't assign requested address"},
        {10050, "Network is down"},
        {10051, "Network is unreachable"},
        {10052, "Network dropped connection on reset"},
        {10053, "Software caused connection abort"},
        {10054, "Connection reset by peer"},
        {10055, "No buffer space available"},
        {10056, "Socket is already connected"},
        {10057, "Socket is not connected"},
        {10058, "Can't send after socket shutdown"},
        {10059, "Too many references: can't splice"},
        {10060, "Connection timed out"},
        {10061, "Connection refused"},
        {10062, "Too many levels of symbolic links"},
        {10063, "File name too long"},
        {10064, "Host is down"},
        {10065, "No route to host"},
        {10066, "Directory not empty"},
        {10067, "Too many processes"},
        {10068, "Too many users"},
        {10069, "Disc quota exceeded"},
        {10070, "Stale NFS file handle"},
        {10071, "Too many levels of remote in path"},
        {10091, "Network sub-system is unusable"},
        {10092, "WinSock DLL cannot support this application"},
        {10093, "WinSock not initialized"},
        {10101, "Disconnect"},
        {11001, "Host not found"},
        {11002, "Non-authoritative host not found"},
        {11003, "Non-recoverable error"},
        {11004, "Valid name, no data record of requested type"},
    };
    return table;
}

} // namespace

TEST(WinsockErrorText, EdgeCases)
{
    EXPECT_EQ(WinsockErrorText(11001), "WinSock error 11001: Host not found");
    EXPECT_EQ(WinsockErrorText(10060), "WinSock error 10060: Connection timed out");
    // 10005 lies between the listed 10004 and 10009, so being inside the range is not enough to
    // get a text.
    EXPECT_EQ(WinsockErrorText(10005), "WinSock error 10005: Not a WinSock error");
    // Zero gets the fallback as well, not a success message.
    EXPECT_EQ(WinsockErrorText(0), "WinSock error 0: Not a WinSock error");
}

// Every code from 9990 to 11010: the table's codes carry their text, every
// other code (the gaps inside the ranges included) is no WinSock error.
TEST(WinsockErrorText, WholeTableAndItsGaps)
{
    // The span starts 14 below the lowest listed code, 10004, and ends 6 above the highest, 11004,
    // so both edges are covered.
    for (int code = 9990; code <= 11010; ++code) {
        const auto it = Table().find(code);
        const QString text = it == Table().end() ? QStringLiteral("Not a WinSock error")
                                                 : QString::fromLatin1(it->second);
        // The number is filled in before the text is appended, so nothing in the text can be read
        // as a placeholder.
        EXPECT_EQ(WinsockErrorText(code), QStringLiteral("WinSock error %1: ").arg(code) + text)
            << code;
    }
    // Adds values far outside the sweep, negative and the largest 32-bit int among them, and names
    // the codes right next to the 11001 to 11004 block.
    for (int code : {-1, 1, 10000, 11000, 11005, 2147483647})
        EXPECT_TRUE(WinsockErrorText(code).endsWith(": Not a WinSock error")) << code;
    // The sign is kept in the printed number.
    EXPECT_EQ(WinsockErrorText(-1), "WinSock error -1: Not a WinSock error");
}
