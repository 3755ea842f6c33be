// Which of add, update and delete the profile command does, and its words.
#include "settings/ProfileMode.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

TEST(ProfileMode, FirstExactNameDecides)
{
    // The two spellings of one name have different hosts, so a match that ignored case would
    // choose the wrong row. The rows with an empty name or host show that stored blanks are
    // compared like other text.
    const QList<Profile> rows = {{"Router", "10.0.0.1"}, {"router", "10.0.0.9"}, {"", "x"}, {"Lab", ""}};
    // The name picks the row and the host then picks the action: same host means delete, another
    // host means update, and an unknown name means add. Enabling is decided separately and needs
    // both fields filled. An empty name with host "x" thus matches the third row and gives Delete,
    // but disabled.
    const struct {
        const char* name;
        const char* host;
        ProfileAction action;
        bool enabled;
    } cases[] = {
        {"Router", "10.0.0.1", ProfileAction::Delete, true},
        {"Router", "10.0.0.2", ProfileAction::Update, true},
        {"router", "10.0.0.9", ProfileAction::Delete, true},   // case matters
        {"ROUTER", "10.0.0.1", ProfileAction::Add, true},
        {"Router ", "10.0.0.1", ProfileAction::Add, true},     // whole string
        {"Router", "10.0.0.1 ", ProfileAction::Update, true},
        {"Router", "", ProfileAction::Update, false},          // both fields needed
        {"", "x", ProfileAction::Delete, false},
        {"New", "", ProfileAction::Add, false},
        {"New", "h", ProfileAction::Add, true},
    };
    for (const auto& c : cases) {
        const ProfileMode mode = MatchProfileFields(rows, c.name, c.host);
        EXPECT_EQ(mode.m_action, c.action) << c.name << " / " << c.host;
        EXPECT_EQ(mode.m_enabled, c.enabled) << c.name << " / " << c.host;
    }
    // With no profiles stored, filled fields give an enabled Add. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(MatchProfileFields({}, "a", "b"), (ProfileMode{ProfileAction::Add, true}));
}

TEST(ProfileMode, EachPlaceHasItsWords)
{
    using A = ProfileAction;
    using P = ProfilePlace;
    // The padding belongs to the caption: 6 + 11 + 6 = 23 characters here and 4 + 14 + 4 = 22 for
    // the two below.
    EXPECT_EQ(ProfileModeCaption(P::HostsToolbarButton, A::Add), "      Add Profile      ");
    EXPECT_EQ(ProfileModeCaption(P::HostsToolbarButton, A::Update), "    Update Profile    ");
    EXPECT_EQ(ProfileModeCaption(P::HostsToolbarButton, A::Delete), "    Delete Profile    ");
    EXPECT_EQ(ProfileModeCaption(P::ContextMenuItem, A::Add), "Add Profile");
    // In Qt menu text the ampersand makes the next letter the mnemonic, here the f. The Add
    // caption has none.
    EXPECT_EQ(ProfileModeCaption(P::ContextMenuItem, A::Update), "Update Pro&file");
    EXPECT_EQ(ProfileModeCaption(P::ContextMenuItem, A::Delete), "Delete Pro&file");
    EXPECT_EQ(ProfileModeCaption(P::PaneButton, A::Add), "Add Profile");
    EXPECT_EQ(ProfileModeCaption(P::PaneButton, A::Update), "Update Profile");
    EXPECT_EQ(ProfileModeCaption(P::PaneButton, A::Delete), "Delete Profile");
    // Tips depend on the action alone, so they take no place.
    EXPECT_EQ(ProfileModeTip(A::Add),
              "Add the current Profile Name and 'Hosts:' address to the Profile Manager.");
    EXPECT_EQ(ProfileModeTip(A::Update), "Update the current profile in the Profile Manager.");
    EXPECT_EQ(ProfileModeTip(A::Delete), "Delete the current profile from the Profile Manager.");
}
