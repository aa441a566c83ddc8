#include "shell/settingslocation.h"

#include "foundation/filereading.h"
#include "foundation/paths.h"
#include "storage/atomicfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString settingsFileName(const QString &configFolder)
{
    // Qt's own rule for the native format on Unix: "{config}/{organisation}/{application}.conf".
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    return configFolder + QLatin1Char('/') + organisation + QLatin1Char('/') + application
           + QStringLiteral(".conf");
}

void useUserFolder(const QString &folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

std::optional<mode_t> entryType(const QString &path)
{
    struct stat entry {};
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return std::nullopt;
    return entry.st_mode & S_IFMT;
}

QString isNotARegularFile(const QString &path)
{
    return QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path));
}

} // namespace

std::optional<QString> SettingsLocation::prepare(const QString &path, const QString &ownedFolder)
{
    if (AtomicFile::WriteResult folder = AtomicFile::makeFolder(QFileInfo(path).path(), ownedFolder); !folder)
        return folder.errorMessage;

    if (const std::optional<mode_t> type = entryType(path); type == S_IFLNK) {
        // The link goes itself; what it points at keeps its content, and the settings it held
        // stay the settings.
        const FileReading::Result shownByLink =
            FileReading::read(QFile::encodeName(path), AtomicFile::maxStoredFileSize, true);
        const QByteArray bytes =
            shownByLink.kind == FileReading::Result::Kind::bytes ? shownByLink.bytes : QByteArray();
        if (AtomicFile::WriteResult replaced = AtomicFile::write(path, bytes, ownedFolder); !replaced)
            return replaced.errorMessage;
    } else if (type && *type != S_IFREG) {
        return isNotARegularFile(path);
    }

    // QSettings reads a lock file that is there already before it takes the lock over.
    const QString lock = path + QStringLiteral(".lock");
    if (const std::optional<mode_t> type = entryType(lock); type == S_IFLNK) {
        if (::unlink(QFile::encodeName(lock).constData()) != 0 && errno != ENOENT)
            return QStringLiteral("can’t remove the link %1").arg(QDir::toNativeSeparators(lock));
    } else if (type && *type != S_IFREG) {
        return isNotARegularFile(lock);
    }
    return std::nullopt;
}

SettingsLocation::SettingsLocation()
{
#ifdef Q_OS_MACOS
    // The native settings there are the system's preferences, which QSettings does not write as a
    // file of its own.
    m_fileName = QSettings().fileName();
#else
    const QString configFolder = Paths::userConfigFolder();
    const QString fileName = settingsFileName(configFolder);
    m_problem = prepare(fileName, QFileInfo(fileName).path());
    if (!m_problem) {
        useUserFolder(configFolder);
        m_fileName = fileName;
        return;
    }
    m_runOnlyFolder = std::make_unique<QTemporaryDir>();
    // Without a private folder no settings file can be made at all: a folder inside /dev/null can
    // never be created.
    const QString folder =
        m_runOnlyFolder->isValid() ? m_runOnlyFolder->path() : QStringLiteral("/dev/null/cendry-settings");
    useUserFolder(folder);
    m_fileName = settingsFileName(folder);
#endif
}

SettingsLocation::~SettingsLocation() = default;
