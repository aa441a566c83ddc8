/*
 * Derives a stable id from a root folder and a branch name, and builds the folder and file paths
 * for storage. stableHexID() hashes the UTF-8 form of keyText(); a change to any of these steps
 * yields other ids, and so other file names where fileUrl() gets them.
 */
#include "storagekey.h"

#include "foundation/paths.h"

#include <QDir>

namespace StorageKey {

quint64 fnv1a64(QByteArrayView bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL; // unsigned arithmetic wraps modulo 2^64
    }
    return hash;
}

QString hexString(quint64 value)
{
    // Not padded with zeros, so the length varies from 1 to 16 digits: 10 gives "a".
    return QString::number(value, 16);
}

QString keyText(const QString &rootUrl, const QString &branchName)
{
    // Resolving links and dropping a trailing "/" makes every spelling of one
    // folder share its files.
    QString path = Paths::standardizedResolved(rootUrl);
    // The size check keeps the root folder "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path + QLatin1Char('#') + branchName;
}

QString stableHexID(const QString &rootUrl, const QString &branchName)
{
    return hexString(fnv1a64(keyText(rootUrl, branchName).toUtf8()));
}

QString applicationSupportFolder()
{
    QString folder = Paths::userDataFolder();
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Library/Application Support");
    return QDir::cleanPath(folder);
}

QString applicationFolder()
{
    return applicationSupportFolder() + QStringLiteral("/Vantrel");
}

QString fileUrl(const QString &storageFolder, const QString &id)
{
    return QDir::cleanPath(storageFolder + QLatin1Char('/') + id + QStringLiteral(".json"));
}

} // namespace StorageKey
