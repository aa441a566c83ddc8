#pragma once

#include <QString>

/// An exclusive advisory lock (flock) on a store's folder, held while the object lives, so that
/// writers in other threads and processes read, merge and write its files one at a time.
///
/// The folder itself is locked rather than a lock file in it: a file's lock would be lost to the
/// rename that replaces it, and a separate lock file would be one more file in a folder that holds
/// only the store's own. The folder is made (as AtomicFile makes it) and opened without following
/// a link.
class StoreLock {
public:
    /// Waits up to `timeoutMilliseconds` for the lock; `ownedFolder` as for AtomicFile::makeFolder.
    StoreLock(const QString &folder, const QString &ownedFolder, int timeoutMilliseconds);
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
