#include "settings/ExportFile.h"

#include <QFileInfo>

QString ExportFilePath(const QString& homeDirectory)
{
    QString path = homeDirectory;
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path + ExportFileName;
}

bool ExportFileExists(const QString& homeDirectory)
{
    return QFileInfo(ExportFilePath(homeDirectory)).isFile();
}
