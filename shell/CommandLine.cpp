/*
 * Decides from the raw arguments whether a start is to be answered on the terminal, and gives that
 * answer. IsConsoleCommandLine and RunConsoleCommandLine both filter the arguments through
 * OwnArguments and parse them with the same ConsoleOptions, so they agree on what is an error.
 * Help and version end inside the parser; what is left goes to ReportEchoSocketKind, which tries
 * IPv4 and then IPv6. NoEchoSocketAdvice makes the IPv4 attempt alone and returns the advice
 * instead of printing it.
 */
#include "shell/CommandLine.h"

#include "platform/EchoService.h"
#include "probes/EchoEngine.h"
#include "shell/KorvexApp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// Registers the options with the parser while it is constructed, so it must exist before parse is
// called.
struct ConsoleOptions {
    QCommandLineOption check{QStringLiteral("check"),
                             QStringLiteral("Reports which ICMP echo socket kind this user can open "
                                            "for IPv4 and for IPv6 (datagram, raw or none) and how to "
                                            "allow one, then exits.")};
    QCommandLineOption help;
    QCommandLineOption version;

    explicit ConsoleOptions(QCommandLineParser& parser)
        : help(parser.addHelpOption()), version(parser.addVersionOption())
    {
        // Qt's own one-dash options (-stylesheet, -reverse) must not read as -h or -v.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(
            QStringLiteral("Network diagnostics: ping, trace the route, look names up, scan "
                           "hosts and monitor a server. Without options it opens its window."));
        parser.addOption(check);
    }
};

// The options QApplication and its X11 platform take for themselves (one dash or two),
// known before a QApplication exists: an unknown option must be refused without a display.
bool IsQtOption(QStringView option, bool& takesValue)
{
    static const QStringList withValue = {
        u"platform"_s, u"platformpluginpath"_s, u"platformtheme"_s, u"plugin"_s, u"qwindowgeometry"_s,
        u"geometry"_s, u"qwindowicon"_s,        u"icon"_s,          u"qwindowtitle"_s, u"title"_s,
        u"session"_s,  u"style"_s,              u"stylesheet"_s,    u"display"_s,   u"name"_s,
        u"visual"_s};
    static const QStringList flags = {u"reverse"_s, u"testability"_s, u"widgetcount"_s, u"nograb"_s,
                                      u"dograb"_s,  u"qmljsdebugger"_s};
    if (!option.startsWith(u'-'))
        return false;
    // One or two dashes are dropped, so -style and --style both become "style".
    option = option.mid(option.startsWith(u"--") ? 2 : 1);
    // Set only for a bare name, whose value is the next argument. For "style=fusion" it stays
    // false, because the value is in the same argument and nothing more may be skipped.
    takesValue = withValue.contains(option);
    if (takesValue || flags.contains(option))
        return true;
    // -style=fusion, -stylesheet=dark.qss, -qmljsdebugger=port:1234
    const qsizetype equals = option.indexOf(u'=');
    // A position of 0 would mean an empty name, as in "-=x", which is not an option of Qt's.
    return equals > 0 && (withValue.contains(option.left(equals)) || flags.contains(option.left(equals)));
}

// The program name and the arguments that are not Qt's.
QStringList OwnArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        bool takesValue = false;
        // The program name at index 0 is kept, because QCommandLineParser takes the first entry
        // for it and does not parse it.
        if (i > 0 && IsQtOption(argument, takesValue)) {
            // Skips the value as well: "korvex -style fusion --check" becomes "korvex --check". At
            // the end of the list there is no value to skip.
            if (takesValue && i + 1 < argc)
                ++i;
            continue;
        }
        arguments << argument;
    }
    return arguments;
}

} // namespace

bool IsConsoleCommandLine(int argc, char** argv)
{
    QCommandLineParser parser;
    const ConsoleOptions options(parser);
    // An unknown option is answered on the terminal too: refused.
    return !parser.parse(OwnArguments(argc, argv)) || parser.isSet(options.check) || parser.isSet(options.help)
        || parser.isSet(options.version) || parser.isSet(QStringLiteral("help-all"));
}

int RunConsoleCommandLine(int argc, char** argv)
{
    // The parser's process needs an application object; this kind does without a display.
    QCoreApplication app(argc, argv);
    CKorvexApp::SetIdentity();
    QCommandLineParser parser;
    const ConsoleOptions options(parser);
    const QStringList arguments = OwnArguments(argc, argv);
    // Checked before process, which would end the program with its own message and status 1
    // instead of kUsageError.
    if (!parser.parse(arguments)) {
        QTextStream(stderr) << "korvex: " << parser.errorText() << " See korvex --help.\n";
        return kUsageError;
    }
    parser.process(arguments); // help and version print and end here
    QTextStream out(stdout);
    // The check option is not tested again: the caller is expected to have had true from
    // IsConsoleCommandLine.
    return ReportEchoSocketKind(out);
}

int ReportEchoSocketKind(QTextStream& out)
{
    const auto kindName = [](EchoSocketKind kind) { return kind == EchoSocketKind::Datagram ? "datagram" : "raw"; };
    const EchoHandle handle = IcmpCreateFile();
    const std::optional<EchoSocketKind> kind = EchoHandleSocketKind(handle);
    QString hint;
    // An empty kind means that no socket opened, and then there is no handle to close.
    if (kind) {
        IcmpCloseHandle(handle);
        out << "ICMP echo socket: " << kindName(*kind) << '\n';
    } else {
        hint = EchoHandleFailureHint();
        out << "ICMP echo socket: none\n" << hint << '\n';
    }
    // IPv6 through the engine that sends it; its advice only when it is not the
    // same as IPv4's.
    const EchoFamilyStatus v6 = EchoEngine().OpenFamily(IpAddress::Family::V6);
    if (v6.open) {
        out << "ICMPv6 echo socket: " << kindName(v6.kind) << '\n';
    } else {
        out << "ICMPv6 echo socket: none\n";
        const QString hint6 = EchoSocketFailureHint(v6.error);
        // When IPv4 opened, hint is still empty, so the IPv6 advice is printed; when both fail
        // with the same text it appears once.
        if (hint6 != hint)
            out << hint6 << '\n';
    }
    return kind ? 0 : 1;
}

std::optional<QString> NoEchoSocketAdvice()
{
    // Opened just to learn its kind, so it is closed again at once when that succeeds.
    const EchoHandle handle = IcmpCreateFile();
    if (!EchoHandleSocketKind(handle))
        return EchoHandleFailureHint();
    IcmpCloseHandle(handle);
    return std::nullopt;
}
