#pragma once
// The nine application looks of the View menu (commands 210 to 218): a Qt style
// with a palette of its own each.
#include <QPalette>
#include <QString>

constexpr int kFirstApplicationLook = 210;
constexpr int kLastApplicationLook = 218;
constexpr int kDefaultApplicationLook = 214;

struct CApplicationLook {
    int id;
    QString styleName;   // a QStyleFactory key
    QPalette palette;
};

bool IsApplicationLook(int id);
// The look of an id; an unknown id gives the default look.
CApplicationLook ApplicationLookFor(int id);
// Sets the look's style and palette on the whole application.
void ApplyApplicationLook(int id);
