// korvex-cli: Korvex's runs from a shell, without a window and without a display.
#include "cli/CliExitStatus.h"
#include "cli/CliHistory.h"
#include "cli/CliOptions.h"
#include "cli/CliRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

// The hosts of a list, one a line; blank lines and lines starting with # are skipped.
std::optional<QStringList> ReadHosts(const QString& path, QString* error)
{
    QFile file;
    const bool opened = path == u"-" ? file.open(stdin, QIODevice::ReadOnly | QIODevice::Text)
                                     : (file.setFileName(path), file.open(QIODevice::ReadOnly | QIODevice::Text));
    if (!opened) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QStringList hosts;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            hosts << line;
    }
    return hosts;
}

} // namespace

int main(int argc, char** argv)
{
    // Never a display: this program is for shells and scripts.
    QCoreApplication app(argc, argv);
    if (IsHistoryCommand(QCoreApplication::arguments()))
        return RunCliHistory(QCoreApplication::arguments());
    const CliParseResult parsed = ParseCliArguments(QCoreApplication::arguments());
    switch (parsed.action) {
    case CliParseResult::ShowHelp:
    case CliParseResult::ShowVersion:
        QTextStream(stdout) << parsed.text;
        return 0;
    case CliParseResult::Error:
        QTextStream(stderr) << parsed.text;
        return parsed.exitStatus;
    case CliParseResult::Run:
        break;
    }
    QStringList hosts;
    if (parsed.options.command == CliCommand::ListScan) {
        QString error;
        const std::optional<QStringList> read = ReadHosts(parsed.options.target, &error);
        if (!read) {
            QTextStream(stderr) << "korvex-cli: " << error << '\n';
            return kCliSystemFailure;
        }
        hosts = *read;
        if (hosts.isEmpty()) {
            QTextStream(stderr) << "korvex-cli: " << parsed.options.target << " holds no host\n";
            return kCliBadCommandLine;
        }
    }
    CliRun run(parsed.options, hosts);
    return run.Exec();
}
