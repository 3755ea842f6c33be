/*
 * Turns socket error numbers into readable messages and supplies the number to report when a
 * lookup could not be started. The two public functions work together: the code LastLookupError
 * returns can be passed straight to WinsockErrorText, which puts the number in front of a fixed
 * English text. No state is kept between calls.
 */
#include "probes/WinsockErrorText.h"

#include "platform/AsyncHostLookup.h"
#include "platform/WinsockCodes.h"

namespace {

// Returns string literals, so the pointer is never null, stays valid for the whole run and must
// not be freed. The texts have to stay within Latin-1, as the caller converts them that way.
const char* CodeText(int code)
{
    // The codes up to 10071 are the classic BSD socket errors moved up by 10000. The numbering has
    // gaps, so a switch serves better than an array indexed by code.
    switch (code) {
    case 10004: return "Interrupted system call";
    case 10009: return "Bad file number";
    case 10013: return "Permission denied";
    case 10014: return "Bad address";
    case 10022: return "Invalid argument";
    case 10024: return "Too many open files";
    case 10035: return "Operation would block";
    case 10036: return "Operation now in progress";
    case 10037: return "Operation already in progress";
    case 10038: return "Socket operation on non-socket";
    case 10039: return "Destination address required";
    case 10040: return "Message too long";
    case 10041: return "Protocol wrong type for socket";
    case 10042: return "Protocol not available";
    case 10043: return "Protocol not supported";
    case 10044: return "Socket type not supported";
    case 10045: return "Operation not supported on socket";
    case 10046: return "Protocol family not supported";
    case 10047: return "Address family not supported by protocol family";
    case 10048: return "Address already in use";
    case 10049: return "Can't assign requested address";
    case 10050: return "Network is down";
    case 10051: return "Network is unreachable";
    case 10052: return "Network dropped connection on reset";
    case 10053: return "Software caused connection abort";
    case 10054: return "Connection reset by peer";
    case 10055: return "No buffer space available";
    case 10056: return "Socket is already connected";
    case 10057: return "Socket is not connected";
    case 10058: return "Can't send after socket shutdown";
    case 10059: return "Too many references: can't splice";
    case 10060: return "Connection timed out";
    case 10061: return "Connection refused";
    case 10062: return "Too many levels of symbolic links";
    case 10063: return "File name too long";
    case 10064: return "Host is down";
    case 10065: return "No route to host";
    case 10066: return "Directory not empty";
    case 10067: return "Too many processes";
    case 10068: return "Too many users";
    case 10069: return "Disc quota exceeded";
    case 10070: return "Stale NFS file handle";
    case 10071: return "Too many levels of remote in path";
    // From here to 10093 the codes concern the socket library itself, its availability, version
    // and start-up, rather than a single socket.
    case 10091: return "Network sub-system is unusable";
    case 10092: return "WinSock DLL cannot support this application";
    case 10093: return "WinSock not initialized";
    case 10101: return "Disconnect";
    // The 11000 range holds the results of name lookups.
    case 11001: return "Host not found";
    case 11002: return "Non-authoritative host not found";
    case 11003: return "Non-recoverable error";
    case 11004: return "Valid name, no data record of requested type";
    // Also taken by 0 and by numbers in the gaps, such as 10072.
    default: return "Not a WinSock error";
    }
}

} // namespace

// For example, 10061 gives "WinSock error 10061: Connection refused". An unknown code still shows
// its number, so the message stays useful for diagnosis.
QString WinsockErrorText(int code)
{
    return QStringLiteral("WinSock error %1: ").arg(code) + QLatin1String(CodeText(code));
}

// Accepts null, which yields WSANOTINITIALISED, 10093, and so the text "WinSock not initialized".
// Otherwise the object is only asked for its last error, so call this before another lookup can
// replace it.
int LastLookupError(const AsyncHostLookup* lookups)
{
    return lookups ? lookups->lastError() : int(WSANOTINITIALISED);
}
