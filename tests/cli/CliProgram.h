#pragma once
// Runs the built korvex-cli program (KORVEX_CLI) and reads what it wrote.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <functional>

struct CliResult {
    int exitStatus = -1;
    QByteArray out;
    QByteArray err;

    QList<QByteArray> lines() const
    {
        QList<QByteArray> l = out.split('\n');
        if (!l.isEmpty() && l.back().isEmpty())
            l.removeLast();
        return l;
    }
    // The rows of --format jsonl; an empty object for a line that is no JSON object.
    QList<QJsonObject> rows() const
    {
        QList<QJsonObject> r;
        for (const QByteArray& line : lines())
            r << QJsonDocument::fromJson(line).object();
        return r;
    }
};

// How the program is started, where a test needs more than its arguments.
struct CliLaunch {
    QStringList wrapper;                          // say {"ip", "netns", "exec", NS}
    std::function<void(QProcess&)> prepare;       // before the start (a child modifier...)
};

// `whileRunning` is called once the program has written its first row.
inline CliResult RunCli(const QStringList& arguments, const QByteArray& input = {},
                        const std::function<void(QProcess&)>& whileRunning = {}, const CliLaunch& launch = {})
{
    QProcess cli;
    if (launch.prepare)
        launch.prepare(cli);
    if (launch.wrapper.isEmpty())
        cli.start(QStringLiteral(KORVEX_CLI), arguments);
    else
        cli.start(launch.wrapper.front(),
                  launch.wrapper.mid(1) + QStringList{QStringLiteral(KORVEX_CLI)} + arguments);
    CliResult result;
    if (!cli.waitForStarted(10000))
        return result;
    cli.write(input);
    cli.closeWriteChannel();
    if (whileRunning) {
        while (cli.state() == QProcess::Running && !cli.peek(1 << 20).contains('\n'))
            cli.waitForReadyRead(100);
        whileRunning(cli);
    }
    if (!cli.waitForFinished(120000)) {
        cli.kill();
        cli.waitForFinished();
        return result;
    }
    result.exitStatus = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    result.out = cli.readAllStandardOutput();
    result.err = cli.readAllStandardError();
    return result;
}

inline QString RowText(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}
