/*
 * Opens links and files through one of two replaceable handlers and reads basic facts about the
 * system. Strings and paths become a QUrl first and end in ShellOpenUrl, which asks the handler
 * from SetUrlOpener, or the desktop's when that one is empty. A set handler's false is final: the
 * other is not tried.
 */
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <utility>

#include <sys/utsname.h>

namespace {

UrlOpener& CurrentUrlOpener()
{
    static UrlOpener opener;
    return opener;
}

UrlOpener& DesktopUrlOpener()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

UrlOpener SetUrlOpener(UrlOpener opener)
{
    return std::exchange(CurrentUrlOpener(), std::move(opener));
}

void SetDesktopUrlOpener(UrlOpener opener)
{
    DesktopUrlOpener() = std::move(opener);
}

bool ShellOpenUrl(const QUrl& url)
{
    if (const UrlOpener& opener = CurrentUrlOpener())
        return opener(url);
    if (const UrlOpener& opener = DesktopUrlOpener())
        return opener(url);
    return false;
}

bool ShellOpen(const QString& target)
{
    const QUrl url(target, QUrl::StrictMode);
    // C:/a.txt parses with the scheme "c", of length 1, so it goes on as a file path.
    if (url.isValid() && url.scheme().size() > 1)
        return ShellOpenUrl(url);
    return ShellOpenUrl(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
}

int ShellOpenDocument(const QString& path)
{
    const QFileInfo info(path);
    // Comes before the readability test, which a missing file would fail too.
    if (!info.exists())
        return info.absoluteDir().exists() ? kShellFileNotFound : kShellPathNotFound;
    if (!info.isReadable())
        return kShellAccessDenied;
    return ShellOpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()))
               ? kShellOpened
               : kShellNoAssociation;
}

int OsMajorVersion()
{
    utsname name{};
    if (uname(&name) != 0)
        return 0;
    return atoi(name.release);
}

QString ProgramHomeDirectory()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}
