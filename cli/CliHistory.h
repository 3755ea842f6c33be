#pragma once
// korvex-cli history: what the history keeps, read from a shell.
//
//   korvex-cli history [TARGET] [--since TIME] [--until TIME] [--tier raw|minute|hour]
//                      [--format text|csv|jsonl] [--file PATH]
//
// Without a target it lists the targets with their first and last sample; with
// one, the samples (raw) or rollups of every series of that target in the range.
// TIME is a date and time (2026-12-17, 2026-12-17T22:00, 2026-12-17 22:00:05;
// local time unless it ends in Z or an offset), "now", or a time back from now
// (90s, 30m, 2h, 7d, 2w).
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// arguments[0] is the program.
bool IsHistoryCommand(const QStringList& arguments);
// Reads and writes to standard output; the exit status.
int RunCliHistory(const QStringList& arguments);

// A TIME as the command takes it, in ms since the epoch; nullopt when it is none.
std::optional<qint64> ParseHistoryTime(const QString& text, qint64 nowMs);
QString CliHistoryHelpText();
