#include "shell/CommandLine.h"

#include "platform/EchoService.h"
#include "shell/KorvexApp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

struct ConsoleOptions {
    QCommandLineOption check{QStringLiteral("check"),
                             QStringLiteral("Reports which ICMP echo socket kind this user can open "
                                            "(datagram, raw or none) and how to allow one, then exits.")};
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

} // namespace

bool IsConsoleCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const ConsoleOptions options(parser);
    // Options this parser does not know belong to Qt or are ignored, as always.
    parser.parse(arguments);
    return parser.isSet(options.check) || parser.isSet(options.help) || parser.isSet(options.version)
        || parser.isSet(QStringLiteral("help-all"));
}

int RunConsoleCommandLine(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CKorvexApp::SetIdentity();
    QCommandLineParser parser;
    const ConsoleOptions options(parser);
    parser.process(app); // help and version print and end here, as do unknown options
    QTextStream out(stdout);
    return ReportEchoSocketKind(out);
}

int ReportEchoSocketKind(QTextStream& out)
{
    const EchoHandle handle = IcmpCreateFile();
    const std::optional<EchoSocketKind> kind = EchoHandleSocketKind(handle);
    if (!kind) {
        out << "ICMP echo socket: none\n" << EchoHandleFailureHint() << '\n';
        return 1;
    }
    IcmpCloseHandle(handle);
    out << "ICMP echo socket: " << (*kind == EchoSocketKind::Datagram ? "datagram" : "raw") << '\n';
    return 0;
}
