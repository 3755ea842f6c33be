/*
 * Pins the text EchoStatusText gives for a status code and a flag: codes with their own text, then
 * codes that fall back to the unknown text.
 */
#include "probes/EchoStatusText.h"

#include <gtest/gtest.h>

TEST(EchoStatusText, KnownCodes)
{
    const struct { uint32_t code; const char* text; } cases[] = {
        {11001, "ERROR - IP BUFFER TOO SMALL"},
        {11002, "ERROR - IP DESTINATION NET UNREACHABLE"},
        {11003, "ERROR - IP DESTINATION HOST UNREACHABLE"},
        {11009, "ERROR - IP PACKET TOO BIG"},
        {11010, "TIMED OUT"},
        {11013, "ERROR - IP TTL EXPIRED IN TRANSIT"},
        {11022, "ERROR - IP UNLOAD"},
        {11050, "ERROR - IP GENERAL FAILURE"},
        {11255, "ERROR - IP PENDING"},
    };
    // Both flag values must give the same text, so the flag can't override a known code.
    for (const auto& c : cases) {
        EXPECT_EQ(EchoStatusText(c.code, false), QString::fromLatin1(c.text)) << c.code;
        EXPECT_EQ(EchoStatusText(c.code, true), QString::fromLatin1(c.text)) << c.code;
    }
}

TEST(EchoStatusText, UnknownCodesAndZero)
{
    // Mostly neighbours of known codes, such as 11049 and 11051 around 11050, to catch a range or
    // table lookup off by one.
    for (uint32_t code : {11023u, 11049u, 11051u, 11254u, 1u, 11000u, 11256u})
        EXPECT_EQ(EchoStatusText(code, false), "ERROR - UNKNOWN REASON") << code;
    EXPECT_EQ(EchoStatusText(0, false), "ERROR - UNKNOWN REASON");
    // With the flag set, zero gets the fragmentation hint instead of the unknown text.
    EXPECT_EQ(EchoStatusText(0, true),
              "ERROR - PACKET MAY NEED TO FRAGMENT - UNCHECK THE \"DON'T FRAGMENT\" OPTION");
}
