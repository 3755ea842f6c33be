#pragma once
// The Help menu's links out of the program: the help page, the maker's home page and
// an e-mail to the maker. Failures of the desktop to open them are not reported.
#include <QString>

// The help page to open: the one beside the program or the installed one, else a
// copy of the built-in page in the user's cache folder (empty when none can be had).
QString HelpPagePath();
bool OpenHelpTopics();
bool OpenHomePage();
// "mailto:" link to the maker with the subject "Korvex 2.0".
QString MakerMailLink();
bool SendMailToMaker();
