/*
 * Turns the numeric status of an echo into the fixed line a result row shows. It is one lookup
 * without state: the switch returns straight from each code it gives a text, and what leaves the
 * switch ends in one generic text, so no value yields an empty string.
 */
#include "probes/EchoStatusText.h"

QString EchoStatusText(uint32_t status, bool fragmentOption)
{
    switch (status) {
    case 11001: return QStringLiteral("ERROR - IP BUFFER TOO SMALL");
    case 11002: return QStringLiteral("ERROR - IP DESTINATION NET UNREACHABLE");
    case 11003: return QStringLiteral("ERROR - IP DESTINATION HOST UNREACHABLE");
    case 11004: return QStringLiteral("ERROR - IP DESTINATION PROTOCOL UNREACHABLE");
    case 11005: return QStringLiteral("ERROR - IP DESTINATION PORT UNREACHABLE");
    case 11006: return QStringLiteral("ERROR - IP NO RESOURCES");
    case 11007: return QStringLiteral("ERROR - IP BAD OPTION");
    case 11008: return QStringLiteral("ERROR - IP HW ERROR");
    case 11009: return QStringLiteral("ERROR - IP PACKET TOO BIG");
    // The one text without the ERROR prefix.
    case 11010: return QStringLiteral("TIMED OUT");
    case 11011: return QStringLiteral("ERROR - IP BAD REQUEST");
    case 11012: return QStringLiteral("ERROR - IP BAD ROUTE");
    case 11013: return QStringLiteral("ERROR - IP TTL EXPIRED IN TRANSIT");
    case 11014: return QStringLiteral("ERROR - IP TTL EXPIRED REASSEM");
    case 11015: return QStringLiteral("ERROR - IP PARAMETER PROBLEM");
    case 11016: return QStringLiteral("ERROR - IP SOURCE QUENCH");
    case 11017: return QStringLiteral("ERROR - IP OPTION TOO BIG");
    case 11018: return QStringLiteral("ERROR - IP BAD DESTINATION");
    case 11019: return QStringLiteral("ERROR - IP ADDRESS DELETED");
    case 11020: return QStringLiteral("ERROR - IP SPEC MTU CHANGE");
    case 11021: return QStringLiteral("ERROR - IP MTU CHANGE");
    case 11022: return QStringLiteral("ERROR - IP UNLOAD");
    case 11050: return QStringLiteral("ERROR - IP GENERAL FAILURE");
    case 11255: return QStringLiteral("ERROR - IP PENDING");
    // The only code whose text depends on fragmentOption. With the option off it breaks out and
    // gets the same text as a code not listed, such as 11023.
    case 0:
        if (fragmentOption)
            return QStringLiteral(
                "ERROR - PACKET MAY NEED TO FRAGMENT - UNCHECK THE \"DON'T FRAGMENT\" OPTION");
        break;
    // Codes outside the list, gaps in the numbering included, are no failure here: they share the
    // last return.
    default:
        break;
    }
    return QStringLiteral("ERROR - UNKNOWN REASON");
}
