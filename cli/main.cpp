// korvex-cli: Korvex's runs from a shell, without a window and without a display.
#include "cli/CliExitStatus.h"
#include "cli/CliHistory.h"
#include "cli/CliOptions.h"
#include "cli/CliPath.h"
#include "cli/CliRun.h"
#include "cli/StandardStreams.h"
#include "output/RecordWriters.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

void PrintError(const QString& text)
{
    QTextStream(stderr) << "korvex-cli: " << text << '\n';
}

// The hosts of a list, one a line; blank lines and lines starting with # are skipped.
std::optional<QStringList> ReadHosts(const QString& path, QString* error)
{
    const bool standardInput = path == u"-";
    const int fd = standardInput ? STDIN_FILENO : open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const std::optional<QByteArray> text = fd >= 0 ? ReadAll(fd) : std::nullopt;
    const int reason = errno;
    if (fd >= 0 && !standardInput)
        close(fd);
    if (!text) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, SystemErrorText(reason));
        return std::nullopt;
    }
    QStringList hosts;
    for (const QByteArray& bytes : text->split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            hosts << line;
    }
    return hosts;
}

// A closed output takes no rows and no messages: said on the other one, if it is open.
bool ReportClosedOutputs(const ClosedStandardStreams& closed)
{
    if (!closed.output && !closed.error)
        return false;
    const QString reason = SystemErrorText(EBADF);
    if (!closed.error)
        WriteAll(STDERR_FILENO, QStringLiteral("korvex-cli: cannot write to standard output: %1\n").arg(reason).toUtf8());
    else if (!closed.output)
        WriteAll(STDOUT_FILENO, QStringLiteral("korvex-cli: cannot write to standard error: %1\n").arg(reason).toUtf8());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything else opens a descriptor.
    if (ReportClosedOutputs(OpenClosedStandardStreams()))
        return kCliSystemFailure;
    // Never a display: this program is for shells and scripts.
    QCoreApplication app(argc, argv);
    if (IsHistoryCommand(QCoreApplication::arguments()))
        return RunCliHistory(QCoreApplication::arguments());
    const CliParseResult parsed = ParseCliArguments(QCoreApplication::arguments());
    switch (parsed.action) {
    case CliParseResult::ShowHelp:
    case CliParseResult::ShowVersion:
        if (!WriteAll(STDOUT_FILENO, parsed.text.toUtf8())) {
            PrintError(QStringLiteral("cannot write to standard output: ") + SystemErrorText(errno));
            return kCliSystemFailure;
        }
        return 0;
    case CliParseResult::Error:
        QTextStream(stderr) << parsed.text;
        return parsed.exitStatus;
    case CliParseResult::Run:
        break;
    }
    if (parsed.options.command == CliCommand::Path)
        return CliPath(parsed.options).Exec();
    QStringList hosts;
    if (parsed.options.command == CliCommand::ListScan) {
        QString error;
        const std::optional<QStringList> read = ReadHosts(parsed.options.target, &error);
        if (!read) {
            PrintError(error);
            return kCliSystemFailure;
        }
        hosts = *read;
        if (hosts.isEmpty()) {
            PrintError(parsed.options.target + QStringLiteral(" holds no host"));
            return kCliBadCommandLine;
        }
    }
    CliRun run(parsed.options, hosts);
    return run.Exec();
}
