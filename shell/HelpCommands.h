#pragma once
// The Help menu's links out of the program: the help page, the maker's home page and
// an e-mail to the maker. Failures of the desktop to open the links are not
// reported; the help page's are, with its place, which the user can open by hand.
#include <QString>

class QWidget;

// The help page to open: the one beside the program or the installed one, else a
// copy of the built-in page in the user's cache folder (empty when none can be had).
QString HelpPagePath();
// Opens the page at its table of contents; a message box under parent tells where
// the page is when nothing could open it.
bool OpenHelpTopics(QWidget* parent);
bool OpenHomePage();
// "mailto:" link to the maker with the subject "Korvex 2.0".
QString MakerMailLink();
bool SendMailToMaker();
