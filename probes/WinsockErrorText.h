#pragma once
#include <QString>

// "WinSock error <code>: " followed by the code's text; codes outside the socket
// layer's table read "Not a WinSock error".
QString WinsockErrorText(int code);

class AsyncHostLookup;
// Why the name service refused a lookup; without one the socket layer is not running.
int LastLookupError(const AsyncHostLookup* lookups);
