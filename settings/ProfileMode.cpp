/*
 * Compares the two typed fields with the profile rows to decide between adding, updating and
 * deleting, and words that decision for the user. The action found by the match selects the
 * caption, together with the place, and the tooltip.
 */
#include "settings/ProfileMode.h"

ProfileMode MatchProfileFields(const QList<Profile>& rows, const QString& name, const QString& host)
{
    ProfileMode mode;
    mode.m_enabled = !name.isEmpty() && !host.isEmpty();
    for (const Profile& row : rows) {
        if (row.m_name == name) {
            mode.m_action = row.m_host == host ? ProfileAction::Delete : ProfileAction::Update;
            break;
        }
    }
    return mode;
}

QString ProfileModeCaption(ProfilePlace place, ProfileAction action)
{
    // Indexed by the enums' numeric values, rows by ProfilePlace and columns by ProfileAction.
    // Reordering either enum without this table would show the wrong command.
    static const char* const kCaptions[3][3] = {
        // Add, Update, Delete
        {"      Add Profile      ", "    Update Profile    ", "    Delete Profile    "},
        {"Add Profile", "Update Pro&file", "Delete Pro&file"},
        {"Add Profile", "Update Profile", "Delete Profile"},
    };
    return QString::fromLatin1(kCaptions[int(place)][int(action)]);
}

QString ProfileModeTip(ProfileAction action)
{
    switch (action) {
    case ProfileAction::Add:
        return QStringLiteral("Add the current Profile Name and 'Hosts:' address to the Profile Manager.");
    case ProfileAction::Update:
        return QStringLiteral("Update the current profile in the Profile Manager.");
    case ProfileAction::Delete:
        return QStringLiteral("Delete the current profile from the Profile Manager.");
    }
    // Reached only with a value outside the enum.
    return {};
}
