#pragma once

#include <QString>

/// An exclusive advisory lock (flock) on a lock file beside a stored file, held while the object
/// lives, so that writers in other threads and processes read, merge and write one at a time. The
/// lock file is opened without following a link and used only when it is a regular file; it is
/// never removed (removing it would let two writers lock two different files).
class StoreLock {
public:
    /// Waits up to `timeoutMilliseconds` for the lock; `ownedFolder` as for AtomicFile::write.
    StoreLock(const QString &lockFile, const QString &ownedFolder, int timeoutMilliseconds);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    bool isLocked() const { return m_fd >= 0; }
    /// Why the lock was not taken: a phrase in lower case, without a final full stop.
    const QString &errorMessage() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};
