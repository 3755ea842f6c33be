/*
 * Maps a command id to a Qt style name and a palette, and puts both on the running application.
 * ApplyApplicationLook gets the look from ApplicationLookFor, which lists six colours for an id
 * and has MakePalette spread them over the palette's roles. Nothing is stored here: the style in
 * use is read back from QApplication when a look is applied.
 */
#include "shell/ApplicationLook.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Filled by position in ApplicationLookFor. The members all have the same type, so a changed order
// would still compile and only show as wrong colours.
struct LookColors {
    QColor window;
    QColor button;
    QColor base;
    QColor text;
    QColor highlight;
    QColor highlightedText;
};

QPalette MakePalette(const LookColors& c)
{
    QPalette pal;
    pal.setColor(QPalette::Window, c.window);
    pal.setColor(QPalette::WindowText, c.text);
    pal.setColor(QPalette::Base, c.base);
    pal.setColor(QPalette::AlternateBase, c.window);
    pal.setColor(QPalette::Text, c.text);
    pal.setColor(QPalette::Button, c.button);
    pal.setColor(QPalette::ButtonText, c.text);
    pal.setColor(QPalette::Highlight, c.highlight);
    pal.setColor(QPalette::HighlightedText, c.highlightedText);
    pal.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    pal.setColor(QPalette::ToolTipText, Qt::black);
    // The text's lightness tells a dark look from a light one. Look 216 has text (235, 235, 235),
    // lightness 235, and gets the pale link; look 215 has (21, 66, 139), lightness (139 + 21) / 2
    // = 80, and gets the dark one.
    pal.setColor(QPalette::Link, c.text.lightness() > 128 ? QColor(120, 170, 255) : QColor(0, 0, 238));
    const QColor disabled = c.text.lightness() > 128 ? QColor(128, 128, 128) : QColor(150, 150, 150);
    // The calls above name no colour group and so set the disabled group too; these must come
    // after them or the grey would be overwritten.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    pal.setColor(QPalette::Disabled, QPalette::Text, disabled);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    pal.setColor(QPalette::PlaceholderText, disabled);
    return pal;
}

} // namespace

bool IsApplicationLook(int id)
{
    return id >= kFirstApplicationLook && id <= kLastApplicationLook;
}

CApplicationLook ApplicationLookFor(int id)
{
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    switch (id) {
    case 210: // Windows 2000: the classic grey
        return {210, QStringLiteral("Windows"),
                MakePalette({QColor(212, 208, 200), QColor(212, 208, 200), white, black,
                             QColor(10, 36, 106), white})};
    case 211: // Office XP
        return {211, QStringLiteral("Fusion"),
                MakePalette({QColor(246, 245, 242), QColor(219, 216, 209), white, black,
                             QColor(182, 189, 210), black})};
    case 212: // Windows XP
        return {212, QStringLiteral("Fusion"),
                MakePalette({QColor(236, 233, 216), QColor(236, 233, 216), white, black,
                             QColor(49, 106, 197), white})};
    case 213: // Office 2003
        return {213, QStringLiteral("Fusion"),
                MakePalette({QColor(227, 239, 255), QColor(196, 218, 250), white, black,
                             QColor(255, 238, 194), black})};
    case 215: // Office 2007, blue
        return {215, QStringLiteral("Fusion"),
                MakePalette({QColor(214, 227, 242), QColor(191, 219, 255), white, QColor(21, 66, 139),
                             QColor(255, 214, 107), black})};
    case 216: // Office 2007, black
        return {216, QStringLiteral("Fusion"),
                MakePalette({QColor(53, 53, 53), QColor(66, 66, 66), QColor(35, 35, 35),
                             QColor(235, 235, 235), QColor(255, 190, 80), black})};
    case 217: // Office 2007, silver
        return {217, QStringLiteral("Fusion"),
                MakePalette({QColor(233, 235, 238), QColor(208, 212, 221), white, black,
                             QColor(255, 214, 107), black})};
    case 218: // Office 2007, aqua
        return {218, QStringLiteral("Fusion"),
                MakePalette({QColor(220, 238, 240), QColor(190, 225, 230), white, black,
                             QColor(255, 214, 107), black})};
    // The result carries 214, not the id passed in, so a caller can see that the default was
    // taken. Keep this case in step with kDefaultApplicationLook.
    case 214: // Visual Studio 2005
    default:
        return {214, QStringLiteral("Fusion"),
                MakePalette({QColor(245, 244, 238), QColor(222, 219, 206), white, black,
                             QColor(193, 210, 238), black})};
    }
}

void ApplyApplicationLook(int id)
{
    const CApplicationLook look = ApplicationLookFor(id);
    QStyle* current = QApplication::style();
    // An unchanged style is kept, which spares the widgets a new polish when only the colours
    // differ, as between looks 211 and 212.
    if (!current || current->name().compare(look.styleName, Qt::CaseInsensitive) != 0) {
        // The factory returns null for a style it lacks; the old style then stays and just the
        // palette changes. QApplication takes ownership of the new style.
        if (QStyle* style = QStyleFactory::create(look.styleName))
            QApplication::setStyle(style);
    }
    // Set after the style, so that the look's own palette has the last word.
    QApplication::setPalette(look.palette);
}
