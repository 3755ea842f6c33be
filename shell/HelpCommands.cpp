#include "shell/HelpCommands.h"

#include "platform/Shell.h"
#include "resources/MakerInfo.h"
#include "resources/StringTable.h"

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

bool OpenHelpTopics()
{
    const QString path = HelpPagePath();
    if (path.isEmpty())
        return false;
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QStringLiteral("contents"));
    return ShellOpen(url.toString());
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
