#include "teststorage.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace TestStorage {

namespace {

// Lives until the program exits, which removes it with everything the tests stored.
std::unique_ptr<QTemporaryDir> &folder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

} // namespace

bool isolate()
{
    if (folder())
        return folder()->isValid();
    folder() = std::make_unique<QTemporaryDir>();
    if (!folder()->isValid())
        return false;
    const std::pair<const char *, const char *> locations[] = {{"XDG_DATA_HOME", "data"},
                                                               {"XDG_CONFIG_HOME", "config"},
                                                               {"XDG_CACHE_HOME", "cache"},
                                                               {"XDG_STATE_HOME", "state"}};
    for (const auto &[variable, name] : locations) {
        const QString path = folder()->filePath(QString::fromLatin1(name));
        if (!QDir().mkpath(path))
            return false;
        qputenv(variable, QFile::encodeName(path));
    }
    // The test mode would send this process (not its children) to the shared ~/.qttest instead.
    QStandardPaths::setTestModeEnabled(false);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        .startsWith(folder()->path() + QLatin1Char('/'));
}

QString root()
{
    return folder() ? folder()->path() : QString();
}

} // namespace TestStorage
