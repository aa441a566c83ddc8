#include "storelock.h"

#include "atomicfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

StoreLock::StoreLock(const QString &lockFile, const QString &ownedFolder, int timeoutMilliseconds)
{
    const QString folder = QFileInfo(lockFile).absolutePath();
    if (AtomicFile::WriteResult made = AtomicFile::makeFolder(folder, ownedFolder); !made) {
        m_error = made.errorMessage;
        return;
    }
    // Never through a link, and never blocking on a FIFO someone put in its place.
    const int fd = ::open(QFile::encodeName(lockFile).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("can’t open the lock file %1 (%2)")
                      .arg(QDir::toNativeSeparators(lockFile), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        m_error = QStringLiteral("the lock file %1 is not a regular file").arg(QDir::toNativeSeparators(lockFile));
        return;
    }
    // Polled rather than blocking, so that a writer that never lets go costs a message, not a hang.
    const QDeadlineTimer deadline(timeoutMilliseconds);
    int pause = 1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            m_error = busy ? QStringLiteral("another program is still writing %1")
                                 .arg(QDir::toNativeSeparators(lockFile.chopped(5)))
                           : QStringLiteral("can’t lock %1").arg(QDir::toNativeSeparators(lockFile));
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
