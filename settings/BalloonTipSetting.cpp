/*
 * Reads the desktop's balloon tip switch through QSettings, accepting it as an int or as text.
 */
#include "settings/BalloonTipSetting.h"

#include <QSettings>
#include <QVariant>

bool BalloonTipsEnabled()
{
    const QSettings shell(QStringLiteral("Microsoft"), QStringLiteral("Windows"));
    const QVariant value =
        shell.value(QStringLiteral("CurrentVersion/Explorer/Advanced/EnableBalloonTips"));
    if (value.typeId() == QMetaType::Int)
        return value.toInt() == 1;
    if (value.typeId() != QMetaType::QString)
        return false;
    bool ok = false;
    // Text " 1 " counts after trimming; "1x" leaves ok false and reads as disabled.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok && number == 1;
}
