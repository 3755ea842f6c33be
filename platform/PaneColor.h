#pragma once
// A colour of a status pane as the engine names it, without the GUI library: red,
// green and blue, or none (the theme's own). The window turns it into a QColor.
struct PaneColor {
    int red = -1;
    int green = -1;
    int blue = -1;

    constexpr PaneColor() = default;
    constexpr PaneColor(int r, int g, int b) : red(r), green(g), blue(b) {}
    constexpr bool isValid() const { return red >= 0; }
    friend constexpr bool operator==(const PaneColor&, const PaneColor&) = default;
};
