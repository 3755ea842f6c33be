#pragma once

// The user's desktop setting "EnableBalloonTips": field errors are shown as balloon
// tips only when it reads exactly 1. Read anew on every call; missing, unreadable or
// any other value means disabled.
bool BalloonTipsEnabled();
