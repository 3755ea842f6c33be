/*
 * Computes how the status panes and log controls should look from the state of the log or a byte
 * count, and leaves applying it to the caller. Nothing is kept between calls. A field left unset
 * has a meaning: an invalid colour stands for the theme's, and an unset tooltip leaves the present
 * one in place.
 */
#include "shell/StatusPaneLooks.h"

#include "output/LogFile.h"
#include "output/ResultsSink.h"

namespace {

const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kTomato(255, 99, 71);
const QColor kGrey(128, 128, 128);

} // namespace

// When logging is off the background stays invalid, so the pane falls back to the theme's.
StatusPaneLook LoggingPaneLook(const LogFile& log)
{
    StatusPaneLook look;
    look.text = QStringLiteral("  LOG");
    if (log.loggingOn()) {
        look.background = QColor(0, 0, 255);
        look.textColor = QColor(255, 255, 255);
        look.tooltip = QStringLiteral("Double-click here to stop logging");
    } else {
        look.textColor = kGrey;
        look.tooltip = QStringLiteral("Double-click here to start logging");
    }
    return look;
}

StatusPaneLook LogSizePaneLook(const LogFile& log)
{
    StatusPaneLook look;
    const std::optional<qint64> size = log.OpenSize();
    if (!size) {
        look.text = QStringLiteral("Log closed.");
        look.textColor = kGrey;
        // An empty string, unlike an unset optional, removes the tip.
        look.tooltip = QString();
        return look;
    }
    look.textColor = QColor(18, 0, 0);
    const double bytes = double(*size);
    // Each limit belongs to the next colour: 1,999,999 bytes are green, 2,000,000 yellow and
    // 4,000,000 tomato. Only the green branch sets a tip, an empty one at 0 bytes, where there is
    // nothing to clear.
    if (bytes < 2000000.0) {
        look.background = kGreen;
        look.tooltip = bytes == 0 ? QString() : QStringLiteral("Double-click here to clear the text in the Log.");
    } else if (bytes < 4000000.0) {
        look.background = kYellow;
    } else {
        look.background = kTomato;
    }
    look.text = LogFile::SizeText(bytes);
    return look;
}

// The same steps as for the log at half the sizes: yellow from 1,000,000 bytes, tomato from
// 2,000,000.
StatusPaneLook ResultsSizePaneLook(double bytes)
{
    StatusPaneLook look;
    if (bytes < 1000000.0) {
        look.background = kGreen;
        look.tooltip = bytes == 0 ? QString()
                                  : QStringLiteral("Double-click here to clear the text in the \"Results\" window.");
    } else if (bytes < 2000000.0) {
        look.background = kYellow;
    } else {
        look.background = kTomato;
    }
    look.text = ResultsSink::SizeText(bytes);
    return look;
}

QString LogFileBoxTooltip(bool readOnly)
{
    return readOnly ? QStringLiteral("You cannot set the Log file name and path while the log is open.")
                    : QStringLiteral("Click on the Folder icon to set the name and path of the Log file.");
}

QString LogCheckBoxTooltip(const LogFile& log, bool checked)
{
    if (checked)
        return QStringLiteral("Click here to stop logging.");
    // Without a file name the tip names what is needed first instead of offering to start.
    return log.fileName().isEmpty() ? QStringLiteral("You must provide a log file path to open the log.")
                                    : QStringLiteral("Click here to start logging.");
}
