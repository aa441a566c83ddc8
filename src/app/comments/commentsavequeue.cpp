#include "commentsavequeue.h"

#include "foundation/serialqueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

namespace {

struct PendingSave {
    ReviewCommentStore store;
    QList<ReviewComment> snapshot;
    QList<ReviewComment> base;
};

class SaveRegistry {
public:
    SaveRegistry()
        : m_queue(QStringLiteral("CommentSaveQueue"))
    {
    }

    ~SaveRegistry()
    {
        // Last resort at static destruction: nothing queued may be dropped.
        waitForAll();
        m_queue.waitForDone();
    }

    void enqueue(const ReviewCommentStore &store, QList<ReviewComment> snapshot, QList<ReviewComment> base)
    {
        QMutexLocker locker(&m_mutex);
        enqueueLocked(store, std::move(snapshot), std::move(base));
    }

    void retryUnsaved()
    {
        QMutexLocker locker(&m_mutex);
        for (const CommentSaveQueue::Unsaved &unsaved : std::as_const(m_unsaved)) {
            // A save of the file still to come holds a newer list than the one that failed.
            const QString fileUrl = unsaved.store.fileUrl();
            if (!m_pending.contains(fileUrl) && m_inFlight != fileUrl)
                enqueueLocked(unsaved.store, unsaved.snapshot, unsaved.base);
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

    std::optional<CommentSaveQueue::Unsaved> unsaved(const QString &fileUrl)
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_unsaved.constFind(fileUrl);
        if (found == m_unsaved.cend())
            return std::nullopt;
        return found.value();
    }

    QList<CommentSaveQueue::Unsaved> allUnsaved()
    {
        QMutexLocker locker(&m_mutex);
        return m_unsaved.values();
    }

    void forgetUnsaved()
    {
        QMutexLocker locker(&m_mutex);
        m_unsaved.clear();
    }

    void setHook(std::function<void(const ReviewCommentStore &)> hook)
    {
        QMutexLocker locker(&m_mutex);
        m_hook = std::move(hook);
    }

    CommentSaveNotifier *notifier() { return &m_notifier; }

private:
    void enqueueLocked(const ReviewCommentStore &store, QList<ReviewComment> snapshot,
                       QList<ReviewComment> base)
    {
        hookIntoApplicationLocked();
        m_pending.insert(store.fileUrl(), PendingSave{store, std::move(snapshot), std::move(base)});
        if (!m_draining) {
            m_draining = true;
            m_queue.post([this] { drain(); });
        }
    }

    void drain()
    {
        QMutexLocker locker(&m_mutex);
        while (!m_pending.isEmpty()) {
            auto first = m_pending.begin();
            const PendingSave save = first.value();
            m_pending.erase(first);
            m_inFlight = save.store.fileUrl();
            const auto hook = m_hook;
            const QString fileUrl = save.store.fileUrl();
            // What this process last wrote to the file is what its newer snapshots were made on:
            // a list a controller read before that write came back to it is older, and would
            // count what the write added as another writer's.
            const auto written = m_written.constFind(fileUrl);
            QList<ReviewComment> base = written != m_written.cend() ? *written : save.base;
            locker.unlock();
            // Writers replace the file, never remove it: a file that has gone was lost, not
            // emptied by another writer, and gets the whole list again.
            if (!QFileInfo::exists(fileUrl))
                base.clear();

            if (hook)
                hook(save.store);
            // A failed save leaves the old file intact; its snapshot is kept here until a later
            // save of the file succeeds, and the next change tries again with the whole list.
            const ReviewCommentStore::MergeResult merged = save.store.save(save.snapshot, base);
            const AtomicFile::WriteResult &result = merged.written;

            locker.relock();
            if (result) {
                m_written.insert(fileUrl, save.snapshot);
                m_unsaved.remove(fileUrl);
            } else {
                m_unsaved.insert(
                    fileUrl, CommentSaveQueue::Unsaved{save.store, save.snapshot, result.errorMessage, base});
            }
            m_inFlight.clear();
            // Emitted under the lock, so that notifications leave in the order the saves ended; the
            // receivers are on the main thread and get them queued.
            emit m_notifier.saveFinished(fileUrl, result ? QString() : result.errorMessage);
            if (result)
                emit m_notifier.snapshotMerged(fileUrl, save.snapshot, merged.comments);
            m_idle.wakeAll();
        }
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
    QHash<QString, PendingSave> m_pending;               // by file, newest snapshot only
    QHash<QString, CommentSaveQueue::Unsaved> m_unsaved; // by file, the newest snapshot that failed
    QHash<QString, QList<ReviewComment>> m_written;      // by file, the last snapshot written to it
    QString m_inFlight;
    bool m_draining = false;
    std::function<void(const ReviewCommentStore &)> m_hook;
    QPointer<QCoreApplication> m_hookedApplication;
    bool m_postRoutineAdded = false;
    CommentSaveNotifier m_notifier;
    SerialQueue m_queue; // declared last: destroyed first, after the destructor has drained it
};

SaveRegistry &registry()
{
    static SaveRegistry instance;
    return instance;
}

} // namespace

void CommentSaveQueue::enqueue(const ReviewCommentStore &store, QList<ReviewComment> snapshot,
                               QList<ReviewComment> base)
{
    registry().enqueue(store, std::move(snapshot), std::move(base));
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

std::optional<CommentSaveQueue::Unsaved> CommentSaveQueue::unsaved(const ReviewCommentStore &store)
{
    return registry().unsaved(store.fileUrl());
}

QList<CommentSaveQueue::Unsaved> CommentSaveQueue::allUnsaved()
{
    return registry().allUnsaved();
}

void CommentSaveQueue::retryUnsaved()
{
    registry().retryUnsaved();
}

CommentSaveNotifier *CommentSaveQueue::notifier()
{
    return registry().notifier();
}

void CommentSaveQueue::forgetUnsavedForTesting()
{
    registry().forgetUnsaved();
}
