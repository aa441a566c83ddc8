#include "storelock.h"

#include "atomicfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

StoreLock::StoreLock(const QString &folder, const QString &ownedFolder, int timeoutMilliseconds)
{
    if (AtomicFile::WriteResult made = AtomicFile::makeFolder(folder, ownedFolder); !made) {
        m_error = made.errorMessage;
        return;
    }
    // Never through a link: the folder was checked to be a real one, and must still be.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        m_error = QStringLiteral("can’t open %1 to lock it (%2)")
                      .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Polled rather than blocking, so that a writer that never lets go costs a message, not a hang.
    const QDeadlineTimer deadline(timeoutMilliseconds);
    int pause = 1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            m_error = busy ? QStringLiteral("another program is still writing in %1")
                                 .arg(QDir::toNativeSeparators(folder))
                           : QStringLiteral("can’t lock %1").arg(QDir::toNativeSeparators(folder));
            return;
        }
        QThread::msleep(pause);
        pause = std::min(pause * 2, 20);
    }
    m_fd = fd;
}

StoreLock::~StoreLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing lets go of the lock
}
