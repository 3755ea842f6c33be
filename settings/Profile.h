#pragma once
// A named host of the Profile Manager: the name is unique in the list (exact,
// case-sensitive); the host is kept as typed, never checked or resolved here.
#include <QString>

struct Profile
{
    QString m_name;
    QString m_host;

    bool operator==(const Profile&) const = default;
};
