#include "platform/WinsockCodes.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netdb.h>

// Linux numbers its errors differently from the classic Unix numbering that the
// socket codes follow (ETIMEDOUT is 110 here, 60 there), so the mapping must
// go by name.
TEST(WinsockCodes, FromErrno)
{
    const struct { int err; int code; } cases[] = {
        {EINTR, 10004},      {EACCES, 10013},       {EINVAL, 10022},
        {EMFILE, 10024},     {ENFILE, 10024},       {EAGAIN, 10035},
        {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {EMSGSIZE, 10040},
        {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048}, {ENETDOWN, 10050},
        {ENETUNREACH, 10051}, {ECONNRESET, 10054},  {ENOBUFS, 10055},
        {ENOMEM, 10055},     {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
        {EHOSTUNREACH, 10065}, {EREMOTE, 10071},    {ENOENT, 10091},
        {0, 10091},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinsockCodeFromErrno(c.err), c.code) << c.err;
}

TEST(WinsockCodes, FromResolverErrors)
{
    EXPECT_EQ(WinsockCodeFromHErrno(HOST_NOT_FOUND, 0), 11001);
    EXPECT_EQ(WinsockCodeFromHErrno(TRY_AGAIN, 0), 11002);
    EXPECT_EQ(WinsockCodeFromHErrno(NO_RECOVERY, 0), 11003);
    EXPECT_EQ(WinsockCodeFromHErrno(NO_DATA, 0), 11004);
    EXPECT_EQ(WinsockCodeFromHErrno(NETDB_INTERNAL, ECONNREFUSED), 10061);
    EXPECT_EQ(WinsockCodeFromHErrno(NETDB_INTERNAL, 0), 11003);
}
