/*
 * Saves comment lists in the background through one process-wide registry. enqueue() stores the
 * snapshot under its file and starts drain() on a single-thread pool unless it is running already;
 * drain() takes one entry at a time and writes it with the mutex released. The waiting calls sleep
 * on a condition that drain() signals after each save and once more when it stops. All shared
 * state is guarded by the one mutex.
 */
#include "commentsavequeue.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QWaitCondition>

namespace {

struct PendingSave {
    ReviewCommentStore store;
    QList<ReviewComment> snapshot;
};

class SaveRegistry {
public:
    SaveRegistry()
    {
        m_pool.setMaxThreadCount(1);
        m_pool.setObjectName(QStringLiteral("CommentSaveQueue"));
    }

    ~SaveRegistry()
    {
        // Last resort at static destruction: nothing queued may be dropped.
        waitForAll();
        m_pool.waitForDone();
    }

    void enqueue(const ReviewCommentStore &store, QList<ReviewComment> snapshot)
    {
        QMutexLocker locker(&m_mutex);
        hookIntoApplicationLocked();
        // insert() replaces an entry already waiting for this file, which is how older snapshots
        // are skipped.
        m_pending.insert(store.fileUrl(), PendingSave{store, std::move(snapshot)});
        if (!m_draining) {
            m_draining = true;
            m_pool.start([this] { drain(); });
        }
    }

    void waitFor(const QString &fileUrl)
    {
        QMutexLocker locker(&m_mutex);
        // Both tests are needed: a file can be in flight while a newer snapshot for it waits.
        while (m_pending.contains(fileUrl) || m_inFlight == fileUrl)
            m_idle.wait(&m_mutex);
    }

    void waitForAll()
    {
        QMutexLocker locker(&m_mutex);
        while (m_draining)
            m_idle.wait(&m_mutex);
    }

    bool isPending(const QString &fileUrl)
    {
        QMutexLocker locker(&m_mutex);
        return m_pending.contains(fileUrl) || m_inFlight == fileUrl;
    }

    void setHook(std::function<void(const ReviewCommentStore &)> hook)
    {
        QMutexLocker locker(&m_mutex);
        m_hook = std::move(hook);
    }

private:
    void drain()
    {
        QMutexLocker locker(&m_mutex);
        while (!m_pending.isEmpty()) {
            auto first = m_pending.begin();
            // Copied out because the entry is erased and the lock dropped before the save runs.
            const PendingSave save = first.value();
            m_pending.erase(first);
            // Set under the same lock as the erase, so no waiter can find the file neither pending
            // nor in flight before it is saved.
            m_inFlight = save.store.fileUrl();
            const auto hook = m_hook;
            // Unlocked for the hook and the disk write, so enqueue() does not block on them.
            // Whatever it adds meanwhile is found when the loop tests the map again.
            locker.unlock();

            if (hook)
                hook(save.store);
            // Failures are absorbed: the comments stay in memory and the old file stays intact,
            // and the next save tries again with the whole list.
            (void)save.store.save(save.snapshot);

            locker.relock();
            m_inFlight.clear();
            m_idle.wakeAll();
        }
        // Still under the lock of the last emptiness test: a later enqueue() sees false and starts
        // a new drain, so no entry is left behind.
        m_draining = false;
        m_idle.wakeAll();
    }

    // Quitting runs aboutToQuit and later destroys the application object; both wait for the
    // queue, so a save requested just before the user quits still completes.
    void hookIntoApplicationLocked()
    {
        QCoreApplication *application = QCoreApplication::instance();
        // Connects once per application object; the QPointer turns null when that object is
        // destroyed, so a later one is connected too.
        if (!application || m_hookedApplication == application)
            return;
        m_hookedApplication = application;
        QObject::connect(
            application, &QCoreApplication::aboutToQuit, application, [] { CommentSaveQueue::waitForAll(); },
            Qt::DirectConnection);
        if (!m_postRoutineAdded) {
            m_postRoutineAdded = true;
            qAddPostRoutine([] { CommentSaveQueue::waitForAll(); });
        }
    }

    QMutex m_mutex;
    QWaitCondition m_idle;
    QHash<QString, PendingSave> m_pending; // by file, newest snapshot only
    QString m_inFlight;
    bool m_draining = false;
    std::function<void(const ReviewCommentStore &)> m_hook;
    QPointer<QCoreApplication> m_hookedApplication;
    bool m_postRoutineAdded = false;
    QThreadPool m_pool; // declared last: destroyed first, after the destructor has drained it
};

SaveRegistry &registry()
{
    static SaveRegistry instance;
    return instance;
}

} // namespace

void CommentSaveQueue::enqueue(const ReviewCommentStore &store, QList<ReviewComment> snapshot)
{
    registry().enqueue(store, std::move(snapshot));
}

void CommentSaveQueue::waitFor(const ReviewCommentStore &store)
{
    registry().waitFor(store.fileUrl());
}

void CommentSaveQueue::waitForAll()
{
    registry().waitForAll();
}

bool CommentSaveQueue::isPending(const ReviewCommentStore &store)
{
    return registry().isPending(store.fileUrl());
}

void CommentSaveQueue::setBeforeSaveHookForTesting(std::function<void(const ReviewCommentStore &)> hook)
{
    registry().setHook(std::move(hook));
}
