// The stored layout's version guard over a real settings file.
#include "settings/LayoutVersion.h"

#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds layouts that differ in m_state alone, so the state tells them apart while the shared tabs
// and accelerators show that those fields are stored and read back too.
WindowLayout Layout(const char* state)
{
    WindowLayout layout;
    layout.m_state = state;
    layout.m_optionTabs = "314:1;314";
    layout.m_accelerators = "400\tCtrl+P";
    return layout;
}

} // namespace

TEST(LayoutVersion, KeepsOnlyAStoredLayoutOfThisVersionThatApplies)
{
    const WindowLayout defaults = Layout("default");
    const WindowLayout mine = Layout("mine");
    enum class Stored { None, Valid, Garbage };
    // The nine rows cross three version situations with three kinds of stored layout. One
    // combination is kept: the version passed to the check together with a layout the callback
    // accepts.
    const struct {
        const char* version;  // nullptr: no "Version" section
        Stored layout;
        bool kept;
    } cases[] = {
        {nullptr, Stored::None, false},  {nullptr, Stored::Valid, false},  {nullptr, Stored::Garbage, false},
        {"2.0.0.0", Stored::None, false}, {"2.0.0.0", Stored::Valid, true}, {"2.0.0.0", Stored::Garbage, false},
        {"1.9.0.0", Stored::None, false}, {"1.9.0.0", Stored::Valid, false}, {"1.9.0.0", Stored::Garbage, false},
    };
    for (const auto& c : cases) {
        // Building a std::string from a null pointer is undefined, so the row without a version
        // needs its own word.
        const std::string label = std::string(c.version ? c.version : "none") + " / " + std::to_string(int(c.layout));
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("Korvex.ini"));
        store.WriteText("Options", "Packets", "7");
        // "Stray" is no part of a WindowLayout. Its later absence shows that the Workspace section
        // was cleared, not merely overwritten with default layout values.
        store.WriteText("Workspace", "Stray", "x");
        if (c.version)
            store.WriteText("Version", "ProductVersion", c.version);
        if (c.layout != Stored::None)
            WriteWindowLayout(store, "Workspace", c.layout == Stored::Valid ? mine : Layout("garbage"));
        QList<QByteArray> offered;
        // The callback plays the window trying to apply a layout. It records what it was offered
        // and refuses the garbage one, which must lead to the same discarding as a wrong version.
        const bool kept = CheckLayoutVersion(store, defaults, "2.0.0.0", [&](const WindowLayout& layout) {
            offered << layout.m_state;
            return layout.m_state != "garbage";
        });
        EXPECT_EQ(kept, c.kept) << label;
        EXPECT_EQ(StoredLayoutVersion(store), "2.0.0.0") << label;
        // The recovery copy must equal the defaults in each row, although nothing wrote that
        // section beforehand.
        EXPECT_EQ(ReadWindowLayout(store, "GUIRecovery"), defaults) << label;
        // After a discard, reading the workspace must give the defaults, and not the refused or
        // outdated layout.
        EXPECT_EQ(ReadWindowLayout(store, "Workspace"), c.kept ? mine : defaults) << label;
        // What was discarded is gone; nothing else is touched.
        EXPECT_EQ(store.HasValue("Workspace", "Stray"), c.kept) << label;
        EXPECT_EQ(store.ReadText("Options", "Packets"), "7") << label;
        // Only a layout of this version is ever offered to the window.
        const bool offeredAny = !offered.isEmpty();
        EXPECT_EQ(offeredAny, c.version && QByteArray(c.version) == "2.0.0.0" && c.layout != Stored::None)
            << label;
    }
}

TEST(LayoutVersion, RecoveryIsRepairedEvenWhenTheLayoutStays)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Korvex.ini"));
    const WindowLayout defaults = Layout("default");
    store.WriteText("Version", "ProductVersion", "2.0.0.0");
    WriteWindowLayout(store, "Workspace", Layout("mine"));
    // Recovery starts with a layout that is not the default, so the check has to replace existing
    // contents here, while leaving the accepted workspace as it was.
    WriteWindowLayout(store, "GUIRecovery", Layout("someone else's"));
    EXPECT_TRUE(CheckLayoutVersion(store, defaults, "2.0.0.0", [](const WindowLayout&) { return true; }));
    EXPECT_EQ(ReadWindowLayout(store, "GUIRecovery"), defaults);
    EXPECT_EQ(ReadWindowLayout(store, "Workspace"), Layout("mine"));
}
