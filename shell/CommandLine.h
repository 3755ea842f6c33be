#pragma once
// The program's command line. --help, --version and --check answer on the terminal
// without a window, as does an unknown option (refused); any other start opens the
// main window exactly as before, Qt's own options (-geometry, -style ...) included.
#include <QString>

#include <optional>

class QTextStream;

// True when the arguments (program name first) ask for a terminal answer.
bool IsConsoleCommandLine(int argc, char** argv);

// Answers --help, --version and --check with a QCoreApplication of its own; the
// program's exit status. An unknown option is refused here with one line on stderr
// and kUsageError.
int RunConsoleCommandLine(int argc, char** argv);

constexpr int kUsageError = 2;

// Reports which ICMP echo socket kind this user can open, for IPv4 and then for
// IPv6 ("datagram", "raw" or "none", and for none how to allow one); 0 when an
// IPv4 one opens (the runs' family until a name has only IPv6 addresses), else 1.
int ReportEchoSocketKind(QTextStream& out);

// What --check advises when no ICMP echo socket kind opens for this user; nullopt
// when one opens.
std::optional<QString> NoEchoSocketAdvice();
