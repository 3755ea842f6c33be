// The command line: which starts answer on the terminal, and what the real program
// answers there.
#include "platform/EchoService.h"
#include "shell/CommandLine.h"

#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Tests the command line at two levels: some functions are called directly in the test process,
// and the built program is run as a child whose exit code and output are compared. IsConsole turns
// a list of strings into the argv that the terminal decision takes. RunProgram starts a program
// with the display taken out of its environment and hands back a ProgramRun. Which ICMP sockets
// open depends on the machine and on the user's rights, so the tests about them probe first,
// branch on the exit code or skip unless run as root.
bool IsConsole(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    // Iterate by reference: the pointers go into the strings of the by-value parameter and stay
    // valid and writable until the call returns. A copy per pass would leave them dangling.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // As for main, argv ends in a null pointer that the count leaves out: {"korvex", "-v"} gives a
    // count of 2 and three entries.
    argv.push_back(nullptr);
    return IsConsoleCommandLine(int(arguments.size()), argv.data());
}

struct ProgramRun {
    // Stays -1 when the program did not end normally, which none of the exit codes expected here
    // (0, 1 and 2) can be mistaken for.
    int status = -1;
    QString out;
    QString err;
};

// The program (or a command that ends in it) without a display: none is needed.
ProgramRun RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Without the two variables the xcb plugin has no display to connect to, so a start that
    // wrongly went for the window would fail here instead of passing unnoticed.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    // A program that could not be started, ran longer than 60 seconds or crashed has no usable
    // exit code; the caller then gets -1 and empty texts.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

const QString kProgram = QStringLiteral(KORVEX_PROGRAM);

} // namespace

TEST(CommandLine, OnlyItsOwnOptionsAnswerOnTheTerminal)
{
    // A value has to be skipped together with its option: in "-style fusion --check" the word
    // fusion belongs to -style, and --check still decides.
    const struct {
        std::vector<std::string> arguments;
        bool console;
    } cases[] = {
        {{"korvex"}, false},
        {{"korvex", "--check"}, true},
        {{"korvex", "-check"}, true},
        {{"korvex", "--version"}, true},
        {{"korvex", "-v"}, true},
        {{"korvex", "--help"}, true},
        {{"korvex", "-h"}, true},
        {{"korvex", "--help-all"}, true},
        // Qt's own options open the window as before, also those spelling an h or a v.
        {{"korvex", "-geometry", "1280x800+0+0"}, false},
        {{"korvex", "-stylesheet", "dark.qss"}, false},
        {{"korvex", "-reverse"}, false},
        {{"korvex", "-style", "fusion", "--check"}, true},
        {{"korvex", "--style=fusion", "-platform", "offscreen", "-qwindowtitle", "T", "-session", "s1"}, false},
        {{"korvex", "-display", ":0", "-name", "k", "-title", "x", "-icon", "i.png", "-widgetcount"}, false},
        // An unknown option is refused there; a plain argument is ignored by the window.
        {{"korvex", "--bogus"}, true},
        {{"korvex", "-geometry", "800x600", "-bogus-option"}, true},
        {{"korvex", "-stylesheet=dark.qss", "-x"}, true},
        {{"korvex", "host.example"}, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + ' ';
        EXPECT_EQ(IsConsole(c.arguments), c.console) << line;
    }
}

TEST(CommandLine, CheckPrefersTheDatagramSocket)
{
    // Root is expected to get a raw socket where the datagram one is refused, which leaves just
    // two possible answers for each protocol.
    if (geteuid() != 0)
        GTEST_SKIP() << "which kind opens for a normal user depends on the machine";
    const EchoHandle datagram = IcmpCreateFileOfKind(EchoSocketPreference::Datagram);
    const bool datagramOpens = datagram != kInvalidEchoHandle;
    IcmpCloseHandle(datagram);
    // IPv6 is probed on its own because its line is independent of the first: one protocol may
    // report datagram while the other reports raw.
    const int datagram6 = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    const bool datagram6Opens = datagram6 >= 0;
    if (datagram6Opens)
        close(datagram6);

    QString text;
    QTextStream out(&text);
    EXPECT_EQ(ReportEchoSocketKind(out), 0);
    out.flush();
    EXPECT_EQ(text, QString(datagramOpens ? "ICMP echo socket: datagram\n" : "ICMP echo socket: raw\n")
                        + (datagram6Opens ? "ICMPv6 echo socket: datagram\n" : "ICMPv6 echo socket: raw\n"));
}

TEST(CommandLine, ProgramAnswersVersionHelpAndUnknownOptions)
{
    const ProgramRun version = RunProgram(kProgram, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Korvex 2.0.0.0\n");

    const ProgramRun help = RunProgram(kProgram, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: ")) << help.out.toStdString();
    for (const char* option : {"--check", "--version", "--help"})
        EXPECT_TRUE(help.out.contains(option)) << option;

    // Refused in one line before anything needs a display.
    const struct {
        QStringList arguments;
        const char* line;
    } unknownCases[] = {
        {{"--check", "--bogus"}, "korvex: Unknown option 'bogus'. See korvex --help.\n"},
        {{"--bogus-option"}, "korvex: Unknown option 'bogus-option'. See korvex --help.\n"},
        {{"-style", "fusion", "--bogus"}, "korvex: Unknown option 'bogus'. See korvex --help.\n"},
    };
    for (const auto& c : unknownCases) {
        const ProgramRun unknown = RunProgram(kProgram, c.arguments);
        // Status 2 keeps a wrong option apart from status 1, which a check without a socket
        // returns. In the first row the valid --check must not run either, hence the empty
        // standard output.
        EXPECT_EQ(unknown.status, 2) << c.line;
        EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();
        EXPECT_EQ(unknown.err, c.line);
    }
}

TEST(CommandLine, ProgramChecksTheSocketWithoutADisplay)
{
    const ProgramRun check = RunProgram(kProgram, {"--check"});
    if (check.status == 0) {
        const QStringList lines = check.out.split(u'\n');
        // Two lines ending in a newline split into three parts, the last one empty. The assertion
        // also keeps the two indexes below in range.
        ASSERT_GE(lines.size(), 3) << check.out.toStdString();
        EXPECT_TRUE(lines[0] == "ICMP echo socket: datagram" || lines[0] == "ICMP echo socket: raw")
            << check.out.toStdString();
        EXPECT_TRUE(lines[1].startsWith("ICMPv6 echo socket: ")) << check.out.toStdString();
    } else {
        EXPECT_EQ(check.status, 1);
        EXPECT_TRUE(check.out.startsWith("ICMP echo socket: none\n")) << check.out.toStdString();
    }
    if (geteuid() == 0) {
        EXPECT_EQ(check.status, 0);
    }
}

// The commands are nested: unshare opens the namespace, capsh drops the capability and starts a
// shell, and the shell receives kProgram as $0. Its exec replaces the shell with the program, so
// the status seen here is the program's own.
TEST(CommandLine, ProgramTellsHowToAllowASocketWhenNoneOpens)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to take the socket rights away";
    // A fresh network namespace allows no datagram socket ("1 0"), and without
    // cap_net_raw no raw one opens either.
    const ProgramRun check = RunProgram(QStringLiteral("unshare"),
                                 {"--net", "--", "capsh", "--drop=cap_net_raw", "--", "-c",
                                  "exec \"$0\" --check", kProgram});
    EXPECT_EQ(check.status, 1) << check.err.toStdString();
    // Three lines split into four parts: the IPv4 result, its advice, the IPv6 result and the
    // empty rest after the last newline.
    const QStringList lines = check.out.split('\n');
    // IPv6 is refused for the same reason: its advice is not repeated.
    ASSERT_EQ(lines.size(), 4) << check.out.toStdString();
    EXPECT_EQ(lines[0], "ICMP echo socket: none");
    EXPECT_EQ(lines[2], "ICMPv6 echo socket: none");
    EXPECT_TRUE(lines[1].startsWith("To allow ICMP sockets, add your group (0) to the ping group range: "
                                    "sudo sysctl -w net.ipv4.ping_group_range=\"0 0\""))
        << lines[1].toStdString();
    // The advice names the file with symbolic links resolved, so the expected path is resolved the
    // same way.
    EXPECT_TRUE(lines[1].endsWith("sudo setcap cap_net_raw+ep " + QFileInfo(kProgram).canonicalFilePath()))
        << lines[1].toStdString();
    EXPECT_EQ(lines[3], "");
}
