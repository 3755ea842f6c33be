/*
 * Checks that balloon tips count as enabled for a stored 1, as number or text, and not for a
 * missing or different value, closing each writing QSettings before the setting is read.
 */
#include "settings/BalloonTipSetting.h"

#include <QSettings>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

const char* const kKey = "CurrentVersion/Explorer/Advanced/EnableBalloonTips";

TEST(BalloonTipSettingTest, OnlyTheValueOneEnablesBalloonTips)
{
    {
        QSettings shell("Microsoft", "Windows");
        shell.remove(kKey);
    }
    EXPECT_FALSE(BalloonTipsEnabled());

    struct Case { QVariant value; bool enabled; };
    for (const Case& c : {Case{1, true}, Case{"1", true}, Case{0, false}, Case{2, false},
                          Case{"yes", false}, Case{"", false}, Case{-1, false}}) {
        {
            QSettings shell("Microsoft", "Windows");
            shell.setValue(kKey, c.value);
        }
        EXPECT_EQ(BalloonTipsEnabled(), c.enabled) << c.value.toString().toStdString();
    }
    QSettings shell("Microsoft", "Windows");
    // Shows that the values went to a file under a temporary test directory, not to the user's own
    // settings.
    EXPECT_TRUE(shell.fileName().contains("/korvex-test-"));
    shell.remove(kKey);
}

}  // namespace
