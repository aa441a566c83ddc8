#include "atomicfile.h"

#include "foundation/filereading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <variant>

namespace AtomicFile {

namespace {

// Owns one open descriptor; a folder's descriptor anchors every later step to the folder that was
// checked, whatever happens to its path meanwhile.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(Descriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString systemError(int error)
{
    return qt_error_string(error);
}

QString isALink(const QString &path)
{
    return QStringLiteral("%1 is a symbolic link, not a folder").arg(shown(path));
}

QString isNotAFolder(const QString &path)
{
    return QStringLiteral("%1 is not a folder").arg(shown(path));
}

QString cannotCreateFolder(const QString &path, int error)
{
    return QStringLiteral("can’t create the folder %1: %2").arg(shown(path), systemError(error));
}

QString cannotWrite(const QString &path, int error)
{
    return QStringLiteral("can’t write %1: %2").arg(shown(path), systemError(error));
}

// Creates the folder and its missing parents, following links on the way: these folders are the
// user's own layout (a home folder on another disk, a data folder that is a link).
std::optional<QString> makeUserFolders(const QString &folder)
{
    const QStringList names = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    for (const QString &name : names) {
        path = joined(path, name);
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0777) == 0)
            continue;
        const int error = errno;
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            return isNotAFolder(path);
        }
        struct stat entry {};
        if (::lstat(native.constData(), &entry) == 0 && S_ISLNK(entry.st_mode))
            return QStringLiteral("%1 is a symbolic link that leads nowhere").arg(shown(path));
        return cannotCreateFolder(path, error);
    }
    return std::nullopt;
}

// Why the entry `name` of the open folder could not be made or opened as a folder.
QString folderProblem(int folder, const QByteArray &name, const QString &path, int error)
{
    struct stat entry {};
    if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(entry.st_mode))
            return isALink(path);
        if (!S_ISDIR(entry.st_mode))
            return isNotAFolder(path);
    }
    return cannotCreateFolder(path, error);
}

// The store's own folder chain, created and opened one entry at a time without following links.
std::variant<Descriptor, QString> openOwnedFolders(const QString &base, const QStringList &names)
{
    Descriptor folder(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return cannotCreateFolder(base, errno);
    QString path = base;
    for (const QString &name : names) {
        path = joined(path, name);
        const QByteArray native = QFile::encodeName(name);
        if (::mkdirat(folder.get(), native.constData(), 0777) != 0 && errno != EEXIST)
            return folderProblem(folder.get(), native, path, errno);
        Descriptor next(
            ::openat(folder.get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return folderProblem(folder.get(), native, path, errno);
        folder = std::move(next);
    }
    return folder;
}

// What must not be replaced: only a regular file or a link (which goes itself, its target stays)
// may stand where the file is written.
std::optional<QString> refusal(const struct stat &entry, const QString &path)
{
    if (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode))
        return std::nullopt;
    if (S_ISDIR(entry.st_mode))
        return QStringLiteral("%1 is a folder, not a file").arg(shown(path));
    return QStringLiteral("%1 is not a regular file").arg(shown(path));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = EIO;
            return false;
        }
        written += count;
    }
    return true;
}

WriteResult replaceFile(int folder, const QString &folderPath, const QString &name, const QByteArray &bytes)
{
    const QString path = joined(folderPath, name);
    const QByteArray native = QFile::encodeName(name);
    std::optional<mode_t> keptMode;
    struct stat entry {};
    if (::fstatat(folder, native.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        if (std::optional<QString> refused = refusal(entry, path))
            return WriteResult::failure(*refused);
        if (S_ISREG(entry.st_mode))
            keptMode = entry.st_mode & 07777;
    } else if (errno != ENOENT) {
        return WriteResult::failure(cannotWrite(path, errno));
    }

    // A fresh name in the same folder, created exclusively and never through a link, so that the
    // rename below is atomic and nothing else is ever written to.
    QByteArray temporaryName;
    Descriptor temporary;
    int error = 0;
    for (int attempt = 0; attempt < 64 && !temporary; ++attempt) {
        temporaryName =
            '.' + native + ".saving-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        temporary = Descriptor(::openat(folder, temporaryName.constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                        keptMode ? 0600 : 0666));
        error = errno;
        if (!temporary && error != EEXIST)
            break;
    }
    if (!temporary)
        return WriteResult::failure(
            QStringLiteral("can’t write in the folder %1: %2").arg(shown(folderPath), systemError(error)));

    const auto discard = [&](int reason, std::optional<QString> message = std::nullopt) {
        temporary = Descriptor();
        ::unlinkat(folder, temporaryName.constData(), 0);
        return WriteResult::failure(message.value_or(cannotWrite(path, reason)));
    };
    if (keptMode)
        (void)::fchmod(temporary.get(), *keptMode);
    if (!writeAll(temporary.get(), bytes))
        return discard(errno);
    // Durability is best effort, as a file system may not sync at all; only a failing disk counts.
    if (::fsync(temporary.get()) != 0 && errno == EIO)
        return discard(errno);
    if (::close(temporary.release()) != 0)
        return discard(errno);
    // Something may have been put in the file's place while it was written.
    if (::fstatat(folder, native.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        if (std::optional<QString> refused = refusal(entry, path))
            return discard(0, *refused);
    }
    if (::renameat(folder, temporaryName.constData(), folder, native.constData()) != 0)
        return discard(errno);
    (void)::fsync(folder);
    return WriteResult::success();
}

// The store's folder chain between `ownedFolder` and `folder`: the user's folders it lies in, and
// the owned folder's own name followed by every folder below it.
std::variant<std::pair<QString, QStringList>, QString> ownedChain(const QString &folder,
                                                                  const QString &ownedFolder)
{
    const QString owned = QDir::cleanPath(QFileInfo(ownedFolder).absoluteFilePath());
    QString base;
    QStringList names;
    if (owned == QLatin1String("/")) {
        base = owned;
    } else {
        base = QFileInfo(owned).path();
        names.append(QFileInfo(owned).fileName());
    }
    if (folder != owned) {
        const QString prefix = owned.endsWith(QLatin1Char('/')) ? owned : owned + QLatin1Char('/');
        if (!folder.startsWith(prefix))
            return QStringLiteral("%1 is not inside %2").arg(shown(folder), shown(owned));
        names.append(folder.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts));
    }
    return std::pair{base, names};
}

std::variant<Descriptor, QString> openFolder(const QString &folder, const QString &ownedFolder)
{
    auto chain = ownedChain(folder, ownedFolder.isEmpty() ? folder : ownedFolder);
    if (QString *problem = std::get_if<QString>(&chain))
        return *problem;
    const auto &[base, names] = std::get<std::pair<QString, QStringList>>(chain);
    if (std::optional<QString> problem = makeUserFolders(base))
        return *problem;
    return openOwnedFolders(base, names);
}

} // namespace

WriteResult makeFolder(const QString &folder, const QString &ownedFolder)
{
    std::variant<Descriptor, QString> opened =
        openFolder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), ownedFolder);
    if (QString *problem = std::get_if<QString>(&opened))
        return WriteResult::failure(*problem);
    return WriteResult::success();
}

WriteResult write(const QString &path, const QByteArray &bytes, const QString &ownedFolder)
{
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo fileInfo(file);
    const QString fileFolder = fileInfo.path();
    if (fileInfo.fileName().isEmpty() || file == QLatin1String("/"))
        return WriteResult::failure(QStringLiteral("%1 is not a file name").arg(shown(path)));
    std::variant<Descriptor, QString> folder = openFolder(fileFolder, ownedFolder);
    if (QString *problem = std::get_if<QString>(&folder))
        return WriteResult::failure(*problem);
    return replaceFile(std::get<Descriptor>(folder).get(), fileFolder, fileInfo.fileName(), bytes);
}

std::optional<QByteArray> read(const QString &path)
{
    // Someone else's FIFO or a link to a device in the store's place must not block or flood us.
    FileReading::Result result = FileReading::read(QFile::encodeName(path), maxStoredFileSize, true);
    if (result.kind != FileReading::Result::Kind::bytes)
        return std::nullopt;
    return std::move(result.bytes);
}

} // namespace AtomicFile
