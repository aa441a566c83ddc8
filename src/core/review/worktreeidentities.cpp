#include "worktreeidentities.h"

#include <QCryptographicHash>
#include <algorithm>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Beyond this a file is known by its size, time and inode instead of its bytes: reading a stray
// gigabyte on every refresh would cost more than loading it again now and then.
constexpr qint64 maxHashedFileSize = 64 * 1024 * 1024;

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_nsec);
}

// Reads a regular file without blocking on anything that turned into a FIFO or device since it
// was looked at.
QString regularFileIdentity(const QByteArray &path, const struct stat &seen)
{
    if (seen.st_size > maxHashedFileSize)
        return QStringLiteral("large:%1:%2:%3:%4")
            .arg(qint64(seen.st_size))
            .arg(qint64(seen.st_mtim.tv_sec))
            .arg(qint64(seen.st_mtim.tv_nsec))
            .arg(quint64(seen.st_ino));
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("unreadable");
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return QStringLiteral("special");
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        hash.addData(QByteArrayView(buffer, count));
        total += count;
        if (total > maxHashedFileSize) // grew while we read: the next change will tell
            break;
    }
    ::close(fd);
    return QStringLiteral("file:") + QString::fromLatin1(hash.result().toHex());
}

QString identityOf(const QByteArray &path, const struct stat &seen)
{
    if (S_ISLNK(seen.st_mode)) {
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        return length < 0 ? QStringLiteral("link")
                          : QStringLiteral("link:") + QString::fromLatin1(target.left(length).toHex());
    }
    if (!S_ISREG(seen.st_mode))
        return QStringLiteral("special:%1").arg(int(seen.st_mode & S_IFMT));
    return regularFileIdentity(path, seen);
}

qint64 wallClockNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

} // namespace

QString WorkTreeIdentities::read(const QByteArray &path)
{
    struct stat seen {};
    if (::lstat(path.constData(), &seen) != 0)
        return QStringLiteral("missing");
    return identityOf(path, seen);
}

QString WorkTreeIdentities::identity(const QByteArray &path, const WorkTreeIdentities &previous)
{
    return identity(path, previous, wallClockNow());
}

QString WorkTreeIdentities::identity(const QByteArray &path, const WorkTreeIdentities &previous, qint64 now)
{
    struct stat seen {};
    if (::lstat(path.constData(), &seen) != 0)
        return QStringLiteral("missing");
    const Status status{quint64(seen.st_dev), quint64(seen.st_ino),      quint32(seen.st_mode),
                        qint64(seen.st_size), nanoseconds(seen.st_mtim), nanoseconds(seen.st_ctim)};
    const auto known = previous.m_items.constFind(path);
    if (known != previous.m_items.cend() && known->settled && known->status == status) {
        m_items.insert(path, *known);
        return known->identity;
    }
    ++m_readCount;
    const QString identity = identityOf(path, seen);
    // A write in the same tick as the one seen leaves the times as they are; only times that were
    // already old when the item was read tell that it has not been written since.
    const bool settled = now - std::max(status.modified, status.changed) > settleNanoseconds;
    m_items.insert(path, Item{status, identity, settled});
    return identity;
}
