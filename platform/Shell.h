#pragma once
// Desktop services: opening documents and links, the beep, the balloon notice on a
// field, and the kernel's version.
#include <QString>
#include <functional>

class QUrl;

class QWidget;

// Opens a link (anything with a scheme) or a local file with the desktop's default
// program. Returns false when nothing could open it.
bool ShellOpen(const QString& target);
// The same for an address already built: it goes to the desktop as it is.
bool ShellOpenUrl(const QUrl& url);

// What hands addresses to the desktop (QDesktopServices unless replaced). Tests put
// their own in to see the addresses and to play a desktop that cannot open them;
// the one replaced comes back.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener SetUrlOpener(UrlOpener opener);

// Result codes of ShellOpenDocument, as the shell reports them: above 32 is success.
enum ShellOpenResult {
    kShellFileNotFound = 2,
    kShellPathNotFound = 3,
    kShellAccessDenied = 5,
    kShellNoAssociation = 31,
    kShellOpened = 42,
};
// Opens a local document and says why it could not.
int ShellOpenDocument(const QString& path);

void SystemBeep();

// Major number of the running kernel (e.g. 6 for 6.1.0).
int OsMajorVersion();

// A non-modal notice anchored under a field, with a title, a text and an error icon;
// it closes itself after a while or on the next click. Returns false when it cannot
// be shown (no field, or the field is not visible).
bool ShowBalloonTip(QWidget* field, const QString& title, const QString& text);

// Folder of the running program, with a trailing separator.
QString ProgramHomeDirectory();
