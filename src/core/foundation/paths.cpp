#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The base-directory rules say a relative value is invalid and is to be ignored; QStandardPaths
// takes it as it is, which would put the user's files below whatever folder the program was
// started in.
QString userFolder(QStandardPaths::StandardLocation location, const char *variable, const QString &belowHome)
{
    if (!QStandardPaths::isTestModeEnabled()) {
        const QString value = QFile::decodeName(qgetenv(variable));
        if (!value.isEmpty() && QDir::isRelativePath(value))
            return QDir::cleanPath(QDir::homePath() + belowHome);
    }
    return QDir::cleanPath(QStandardPaths::writableLocation(location));
}

} // namespace

namespace Paths {

QString standardizedResolved(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

QString homeAbbreviated(const QString &path)
{
    for (const QString &home : {QDir::cleanPath(QDir::homePath()), standardizedResolved(QDir::homePath())}) {
        if (home == QLatin1String("/"))
            continue;
        if (path == home)
            return QStringLiteral("~");
        if (path.startsWith(home + QLatin1Char('/')))
            return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

QString userDataFolder()
{
    return userFolder(QStandardPaths::GenericDataLocation, "XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString userConfigFolder()
{
    return userFolder(QStandardPaths::GenericConfigLocation, "XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

} // namespace Paths
