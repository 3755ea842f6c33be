// Menus, toolbars and status panes as the main window shows them after start-up.
#include "FrameTestSupport.h"

#include "probes/CommandIds.h"
#include "shell/FriendlyStatusbar.h"
#include "shell/FriendlyToolbarBoxes.h"
#include "shell/KvoMFCToolBar.h"

#include <QAction>
#include <QRegularExpression>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

// One element per string: "—" separator, "> title" submenu, "<id> <text>" command,
// "[name]" a widget of the toolbar (labels by their text).
QStringList Describe(const QList<QAction*>& actions, QWidget* owner = nullptr)
{
    // Actions that fit no branch add nothing. Without a toolbar as owner, that includes the ones
    // that stand for a widget.
    QStringList out;
    for (QAction* action : actions) {
        // The order of the checks matters: the Options button has both a menu and a command id,
        // and must be listed as "405 ..." rather than as a submenu. That is why the menu branch
        // leaves out actions with an id.
        if (action->isSeparator()) {
            out << QStringLiteral("—");
        } else if (action->menu() && !action->property("korvexCommandId").isValid()) {
            out << "> " + action->text();
        } else if (action->property("korvexCommandId").isValid()) {
            // The icon text is what a tool button shows, so the padding blanks of the toolbar
            // captions are compared too.
            out << QString::number(action->property("korvexCommandId").toInt()) + ' ' + action->iconText();
        } else if (auto* bar = qobject_cast<QToolBar*>(owner)) {
            // A widget that is neither a label nor named shows up as "[]", so it still takes its
            // place in the order.
            QWidget* w = bar->widgetForAction(action);
            if (auto* label = qobject_cast<QLabel*>(w))
                out << "[" + label->text() + "]";
            else
                out << "[" + (w ? w->objectName() : QString()) + "]";
        }
    }
    return out;
}

// Like Describe, but with the full text, whose "&" marks the access key. An action without a
// command id comes out with the number 0, since an invalid property converts to 0, and so fails
// the comparison instead of vanishing.
QStringList MenuTexts(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* action : actions) {
        if (action->isSeparator())
            out << QStringLiteral("—");
        else if (action->menu())
            out << "> " + action->text();
        else
            out << QString::number(action->property("korvexCommandId").toInt()) + ' ' + action->text();
    }
    return out;
}

// The title must match with its "&" in place. Callers check for null before they use the result.
QMenu* SubMenu(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

} // namespace

TEST_F(FrameTest, MenuBarHasTheProgramsMenus)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    const struct {
        QString title;
        QStringList items;
    } menus[] = {
        {"&Toolkit",
         {"11000 &Ping", "11001 &Lookup", "11002 &Trace", "—", "11003 &SeqScan", "11004 L&istScan", "—",
          // Their update rules give 11016 and 11023 the same captions in every menu.
          "11016 S&how All Options", "—", "11023 Start ISPi&nger", "—", "11024 System Tra&y", "—",
          "57665 E&xit"}},
        {"&Log", {"11011 Start &Logging", "—", "11012 &Show Log", "11013 &Clear Log", "—", "475 Save &Results As...", "476 Save &History As..."}},
        {"&Options",
         {"11016 S&how All Options", "—", "314 Show Ping/TraceRoute Options", "319 Show Log Options",
          "315 Show SeqScan Options", "317 Show ListScan Options", "318 Show ISPInger Options",
          "316 Show Other Options"}},
        {"&View", {"> &Toolbars and Docking Windows", "59393 &Status Bar", "> &Application Look"}},
        {"&Help",
         {"57667 &Help Topics", "—", "57664 &About Korvex...", "11019 About Your &Winsock", "—",
          "11020 &Ostrel Homepage", "11021 &E-mail Ostrel Software", "—", "1003 Reset &GUI"}},
    };
    const QList<QAction*> top = frame->menuBar()->actions();
    // The loop indexes the menus by position, so a wrong count has to end the test first.
    ASSERT_EQ(top.size(), std::size(menus));
    for (size_t i = 0; i < std::size(menus); ++i) {
        EXPECT_EQ(top[int(i)]->text(), menus[i].title);
        EXPECT_EQ(MenuTexts(top[int(i)]->menu()->actions()), menus[i].items) << menus[i].title.toStdString();
    }

    // Position 3 is "&View" in the table above.
    QMenu* view = top[3]->menu();
    QMenu* looks = SubMenu(view, "&Application Look");
    ASSERT_TRUE(looks);
    EXPECT_EQ(MenuTexts(looks->actions()),
              (QStringList {"210 Windows &2000", "211 Office &XP", "212 &Windows XP", "213 Office 200&3",
                            "214 Visual Studio.NET 200&5", "> Office 200&7"}));
    QMenu* office = SubMenu(looks, "Office 200&7");
    ASSERT_TRUE(office);
    EXPECT_EQ(MenuTexts(office->actions()),
              (QStringList {"215 &Blue Style", "216 B&lack Style", "217 &Silver Style", "218 &Aqua Style"}));

    // The pane menu lists every toolbar and docking window, then "Customize...".
    QMenu* panes = SubMenu(view, "&Toolbars and Docking Windows");
    ASSERT_TRUE(panes);
    // Qt sends this signal when a menu is about to open. Sending it by hand lets its handlers
    // bring the list up to date without a popup on the screen.
    emit panes->aboutToShow();
    QStringList paneItems;
    // Only captions are compared here, not command ids.
    for (QAction* action : panes->actions())
        paneItems << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(paneItems, (QStringList {"Toolkit", "SeqScan", "Hosts", "Log", "—", "Results",
                                       "Latency", "Options Tabbed Pane", "—", "Customize..."}));
}

TEST_F(FrameTest, ToolbarsHoldTheirButtonsInOrder)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    const struct {
        QString objectName;
        QString title;
        QStringList items;
    } bars[] = {
        {"ToolkitToolbar", "Toolkit",
         {"400          Ping         ", "401       Lookup      ", "402        Trace       ", "—",
          "405       Options      ", "—", "57665            Exit            "}},
        {"ScanToolbar", "SeqScan",
         {"403       SeqScan      ", "—", "404       ListScan      ", "—", "440       ISPinger      ", "—",
          "32817       System Tray      "}},
        {"HostsToolbar", "Hosts",
         {"[Profile Name:]", "[ProfileNameBox]", "[Host:]", "[HostBox]", "420       Add Profile      "}},
        {"LogToolbar", "Log",
         {"431       Start Logging       ", "433       Show Log      ", "432       Clear Log       "}},
    };
    const QList<CKvoMFCToolBar*> toolbars = frame->Toolbars();
    // Later lines rely on this order too: toolbars[0] is the Toolkit bar that holds the Options
    // button.
    ASSERT_EQ(toolbars.size(), std::size(bars));
    for (size_t i = 0; i < std::size(bars); ++i) {
        CKvoMFCToolBar* bar = toolbars[int(i)];
        EXPECT_EQ(bar->objectName(), bars[i].objectName);
        EXPECT_EQ(bar->windowTitle(), bars[i].title);
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextOnly);
        // Passing the bar as owner lets Describe name the labels and boxes of the Hosts bar, which
        // have no command id.
        EXPECT_EQ(Describe(bar->actions(), bar), bars[i].items) << bars[i].title.toStdString();
    }

    // The Options button opens the Options menu from its arrow.
    QAction* options = frame->Commands().Elements(ID_OPTIONS_BUTTON).value(0);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->menu(), frame->OptionsMenu());
    auto* button = qobject_cast<QToolButton*>(toolbars[0]->widgetForAction(options));
    ASSERT_TRUE(button);
    // In this mode a click on the button itself still triggers its action; only the arrow opens
    // the menu.
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);

    EXPECT_EQ(frame->ProfileNameBox()->width(), 175);
    EXPECT_EQ(frame->HostBox()->width(), 250);
    EXPECT_TRUE(frame->HostBox()->isEditable());
    EXPECT_EQ(frame->HostEdit(), frame->HostBox()->lineEdit());
}

TEST_F(FrameTest, StatusPanesStartWithTheirTexts)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    CMFCFriendlyStatusbar* bar = frame->StatusBar();
    // This is the order of the panes in the bar, not of their numbers: 904 stands before 903.
    EXPECT_EQ(bar->PaneIds(), (QList<int> {900, 901, 902, 904, 903, 905}));

    // An empty colour is an invalid QColor and means that the pane has none of its own. The texts
    // of 900 and 904 are left empty because they vary and are matched by pattern below.
    const struct {
        int id;
        int width;
        QString text;
        QColor textColor;
        QString tip;
    } panes[] = {
        // The socket layer's start-up report stands in pane 900 until the local host is known.
        {900, 200, "", {}, ""},
        // Its whole line, which the fixed width may cut.
        {901, 200, "ISPinger: Inactive", {}, "ISPinger: Inactive"},
        {902, 34, "", QColor(255, 255, 255), ""},
        // The banner is the first text of the Results window.
        {904, 115, "", {}, "Double-click here to clear the text in the \"Results\" window."},
        {903, 34, "  LOG", QColor(128, 128, 128), "Double-click here to start logging"},
        {905, 115, "Log closed.", QColor(128, 128, 128), ""},
    };
    for (const auto& p : panes) {
        CStatusPane* pane = bar->Pane(p.id);
        ASSERT_TRUE(pane) << p.id;
        if (p.id == 900) {
            EXPECT_TRUE(pane->text().startsWith("Status: ")) << pane->text().toStdString();
        } else if (p.id == 904) {
            // The byte count depends on the banner, so any digits will do, but the anchors allow
            // nothing before or after the phrase.
            EXPECT_TRUE(QRegularExpression("^Text Size: \\d+ Bytes$").match(pane->text()).hasMatch());
        } else {
            EXPECT_EQ(pane->text(), p.text) << p.id;
        }
        EXPECT_EQ(pane->TextColor(), p.textColor) << p.id;
        EXPECT_EQ(pane->toolTip(), p.tip) << p.id;
        // Widths grow with a font larger than the system font they were made for.
        if (p.id == 900) {
            // It stretches, and on a narrow screen gives way down to its text.
            EXPECT_GE(pane->minimumWidth(), pane->fontMetrics().horizontalAdvance("Status: Ready"));
        } else {
            EXPECT_GE(pane->width(), p.width) << p.id;
        }
        // Pane 900 may shrink, and an empty text has no width to check.
        if (p.id != 900 && !p.text.isEmpty()) {
            // The contents rectangle leaves out the pane's frame, so the text must fit in what
            // remains, not just in the outer width.
            EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(p.text)) << p.id;
        }
        EXPECT_TRUE(pane->isEnabled());
    }

    // The caller gives the bare text and the frame puts "Status: " in front of it.
    frame->SetStatusText("Ready");
    EXPECT_EQ(bar->PaneText(900), "Status: Ready");
}

TEST_F(FrameTest, SizePanesShowTheirLongestTextsWhole)
{
    CMainFrame* frame = MakeFrame();
    ASSERT_TRUE(frame);
    // Each pane gets its longest text in both units, as either can be the wider one depending on
    // the font.
    const struct {
        int id;
        QStringList longest;
    } panes[] = {
        {ID_PANE_RESULTS_SIZE, {"Text Size: 99999 Bytes", "Text Size: 99.99 Mb"}},
        {ID_PANE_LOG_SIZE, {"Log Size: 99999 Bytes", "Log Size: 99.99 Mb"}},
    };
    for (const auto& p : panes) {
        CStatusPane* pane = frame->StatusBar()->Pane(p.id);
        ASSERT_TRUE(pane);
        // Large fonts widen the pane with the texts; at any size its least width holds.
        for (int pixels : {0, 6, 30}) {
            // 0 keeps the font the pane came with; 6 and 30 replace it, one after the other on the
            // same pane.
            if (pixels) {
                QFont font = pane->font();
                font.setPixelSize(pixels);
                pane->setFont(font);
            }
            // 115 is the least width, so a small font must not make the pane narrower.
            EXPECT_GE(pane->width(), 115) << p.id;
            for (const QString& text : p.longest) {
                // The text is set directly, so no real log or result of that size is needed.
                pane->setText(text);
                // The size hint follows the new text, so a hint above the width would mean that
                // the pane is too narrow for it.
                EXPECT_LE(pane->sizeHint().width(), pane->width()) << p.id << " " << text.toStdString();
                EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(text))
                    << p.id << " " << text.toStdString();
            }
        }
        // The 30 pixel font is still set from the last round. An empty QFont clears it, so the
        // tiny font starts from the inherited one.
        pane->setFont(QFont());
        QFont tiny = pane->font();
        tiny.setPixelSize(5);
        pane->setFont(tiny);
        // With 5 pixel letters the texts need less than the least width, so the pane must be
        // exactly 115 wide. This also shows that it shrinks back after the large font and does not
        // only grow.
        EXPECT_EQ(pane->width(), 115) << p.id;
    }
}
