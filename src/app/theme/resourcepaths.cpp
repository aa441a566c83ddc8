/*
 * Finds run-time files by trying the executable's own folder first and then ../share/cendry,
 * returning the first path that exists.
 */
#include "theme/resourcepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ResourcePaths::executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // applicationDirPath needs an application object; before one exists, Linux's /proc link to the
    // running binary supplies the folder.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QStringList ResourcePaths::searchFolders()
{
    const QString folder = executableFolder();
    return {folder, QDir::cleanPath(folder + QStringLiteral("/../share/cendry"))};
}

QString ResourcePaths::locate(const QString &relativePath)
{
    for (const QString &folder : searchFolders()) {
        const QString candidate = QDir(folder).filePath(relativePath);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}
