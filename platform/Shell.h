#pragma once
// Desktop services without widgets: opening documents and links, the kernel's
// version, the program's folder.
#include <QString>
#include <functional>

class QUrl;

// Opens a link (anything with a scheme) or a local file with the desktop's default
// program. Returns false when nothing could open it.
bool ShellOpen(const QString& target);
// The same for an address already built: it goes to the desktop as it is.
bool ShellOpenUrl(const QUrl& url);

// What hands addresses to the desktop (its own opener unless replaced). Tests put
// their own in to see the addresses and to play a desktop that cannot open them;
// the one replaced comes back.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener SetUrlOpener(UrlOpener opener);
// The desktop's own opener, which the window puts in; without it (and without a
// replacement) nothing opens.
void SetDesktopUrlOpener(UrlOpener opener);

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

// Major number of the running kernel (e.g. 6 for 6.1.0).
int OsMajorVersion();

// Folder of the running program, with a trailing separator.
QString ProgramHomeDirectory();
