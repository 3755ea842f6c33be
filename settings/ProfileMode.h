#pragma once
// What the one profile command does with the two Hosts toolbar fields, and how
// each of its three places words it.
#include "settings/Profile.h"

#include <QList>
#include <QString>

enum class ProfileAction { Add, Update, Delete };

struct ProfileMode
{
    ProfileAction m_action = ProfileAction::Add;
    bool m_enabled = false;

    bool operator==(const ProfileMode&) const = default;
};

// The first row named exactly `name` decides: same host deletes it, another host
// updates it; no such row adds. Enabled while both fields hold text.
ProfileMode MatchProfileFields(const QList<Profile>& rows, const QString& name, const QString& host);

// The places that offer the command.
enum class ProfilePlace {
    HostsToolbarButton,  // 420
    ContextMenuItem,     // 11017
    PaneButton,          // 143
};

QString ProfileModeCaption(ProfilePlace place, ProfileAction action);
// The pane button's tooltip.
QString ProfileModeTip(ProfileAction action);
