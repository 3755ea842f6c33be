#pragma once
// How the status bar's log and text-size panes look, and the log controls' tips.
#include <QColor>
#include <QString>
#include <optional>

class LogFile;

struct StatusPaneLook {
    QString text;
    QColor textColor;                 // invalid: the theme's
    QColor background;                // invalid: the theme's background
    std::optional<QString> tooltip;   // empty optional: leave the tooltip as it is
};

// "  LOG": lit while logging is on.
StatusPaneLook LoggingPaneLook(const LogFile& log);
// The log's size, green to red as it nears the purge limits, or "Log closed.".
StatusPaneLook LogSizePaneLook(const LogFile& log);
// The Results text's size, green to red likewise.
StatusPaneLook ResultsSizePaneLook(double bytes);

QString LogFileBoxTooltip(bool readOnly);
QString LogCheckBoxTooltip(const LogFile& log, bool checked);
