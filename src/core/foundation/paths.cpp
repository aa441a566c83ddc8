#include "paths.h"

#include "text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <optional>

namespace {

// The path with every link resolved, or absent when it names nothing (a NUL would end it early).
std::optional<QByteArray> realPath(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0'))
        return std::nullopt;
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return std::nullopt;
    QByteArray bytes(real);
    std::free(real);
    return bytes;
}

// A name as Qt reads it where that keeps its bytes (valid UTF-8), else with every byte kept.
QString nameOf(const QByteArray &bytes)
{
    return Text::isValidUtf8(bytes) ? QDir::cleanPath(QFile::decodeName(bytes)) : Text::decodeName(bytes);
}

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
    // Resolved through the bytes of the name rather than through QFileInfo, whose reading of a
    // name that is not UTF-8 loses bytes and then names no file: such a folder, spelled with every
    // byte kept (Text::decodeName), and a link to it resolve to one name. A name holding
    // characters of the escape block as themselves is tried as Qt encodes it too.
    std::optional<QByteArray> real = realPath(Text::encodeName(clean));
    if (!real && Text::hasEscapedBytes(clean))
        real = realPath(QFile::encodeName(clean));
    return real ? nameOf(*real) : clean;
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
