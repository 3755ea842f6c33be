#include "shell/HelpCommands.h"

#include "platform/Shell.h"
#include "resources/MakerInfo.h"
#include "resources/StringTable.h"
#include "shell/HtmlDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

QString HelpPagePath()
{
    for (const QString& folder : {QString(), MakerInfo::InstalledHelpFolder}) {
        const QString page = QDir::cleanPath(ProgramHomeDirectory() + folder + MakerInfo::HelpFileName);
        if (QFileInfo(page).isFile())
            return page;
    }

    InitKorvexResources();
    QFile page(QStringLiteral(":/korvex/Korvex.html"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = page.readAll();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString copy = folder + '/' + MakerInfo::HelpFileName;
    {
        QFile existing(copy);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
            return copy;
    }
    QSaveFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        return {};
    return copy;
}

namespace {

// Built once from the path and handed on as an address: as text read back, a blank
// in a folder name ("Ostrel Software") would make it no address at all.
QUrl HelpPageUrl(const QString& path)
{
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QStringLiteral("contents"));
    return url;
}

} // namespace

bool OpenHelpTopics(QWidget* parent)
{
    const QString path = HelpPagePath();
    if (!path.isEmpty() && ShellOpenUrl(HelpPageUrl(path)))
        return true;
    // Without a viewer the user can still open the page by hand.
    const QString text = path.isEmpty()
                             ? QStringLiteral("The help page could not be found.")
                             : QStringLiteral("No program could open the help page. You find it at:\n") + path;
    HtmlMessageBox(parent, QStringLiteral("Help Error"), text, kStatusWarning);
    return false;
}

bool OpenHomePage()
{
    return ShellOpen(LoadString(kStrMakerHomePage));
}

QString MakerMailLink()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(MakerContactAddress());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), LoadString(kStrMailSubject));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

bool SendMailToMaker()
{
    return ShellOpen(MakerMailLink());
}
