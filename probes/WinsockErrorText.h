#pragma once
#include <QString>

// "WinSock error <code>: " followed by the code's text; codes outside the socket
// layer's table read "Not a WinSock error".
QString WinsockErrorText(int code);
