#pragma once

#include "comments/reviewcomment.h"
#include "comments/reviewcommentstore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

/// Tells the main thread how each save of the queue ended.
class CommentSaveNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    /// A save of the file ended; `failure` is empty when the file now holds the snapshot, and
    /// otherwise says why it does not. Emitted on the save thread: connect with a queued or
    /// automatic connection.
    void saveFinished(const QString &fileUrl, const QString &failure);
    /// A save of the file succeeded: `snapshot` (with its `base`) was merged into what the file
    /// held, which now holds `written`. Emitted right after saveFinished, likewise.
    void snapshotMerged(const QString &fileUrl, const QList<ReviewComment> &snapshot,
                        const QList<ReviewComment> &written);
};

/// Writes comment snapshots on one background thread, one save at a time, so that the file of a
/// store always ends up holding the latest snapshot handed in. A snapshot that has not started
/// yet is replaced by a newer one for the same file: only the newest matters on disk. Each
/// snapshot comes with the list it was made from (its base): what the command line wrote to the
/// file meanwhile is kept, and only what the snapshot changed of its base is written over it.
///
/// Every saved comment must reach the disk before the process ends, so the queue drains itself
/// when the application is about to quit, when the application object is destroyed and at
/// static destruction; callers may also wait explicitly.
///
/// A snapshot whose save failed is kept, with the reason, until a later save of its file
/// succeeds, so that nothing written is lost while the application runs and the user can be told
/// before quitting.
class CommentSaveQueue {
public:
    /// The newest snapshot of a file that could not be saved.
    struct Unsaved {
        ReviewCommentStore store;
        QList<ReviewComment> snapshot;
        QString failure; // why the last save failed: a phrase that follows "Couldn’t save comments — "
        QList<ReviewComment> base{}; // the list the snapshot was made from
    };

    CommentSaveQueue() = delete;

    /// Schedules a save of the snapshot, made from `base`, into the store's file: the changes the
    /// snapshot makes to the base are merged into what the file holds then. Call on the main thread.
    static void enqueue(const ReviewCommentStore &store, QList<ReviewComment> snapshot,
                        QList<ReviewComment> base);
    /// Blocks until the store's file holds the latest snapshot scheduled for it.
    static void waitFor(const ReviewCommentStore &store);
    /// Blocks until every scheduled save has finished.
    static void waitForAll();
    /// True while a save of the store's file is scheduled or running.
    static bool isPending(const ReviewCommentStore &store);

    /// The store's newest snapshot when its last save failed; none when its file holds the latest
    /// snapshot handed in or no save of it has ended yet.
    static std::optional<Unsaved> unsaved(const ReviewCommentStore &store);
    /// Every file whose last save failed.
    static QList<Unsaved> allUnsaved();
    /// Schedules every unsaved snapshot once more (the reason may have gone meanwhile), unless a
    /// newer snapshot of its file is on its way.
    static void retryUnsaved();
    /// Reports the end of each save; lives as long as the process.
    static CommentSaveNotifier *notifier();

    /// Forgets every unsaved snapshot; for tests that must not see earlier tests' failures.
    static void forgetUnsavedForTesting();
    /// Runs on the save thread right before each save; lets tests hold saves back. Empty to remove.
    static void setBeforeSaveHookForTesting(std::function<void(const ReviewCommentStore &)> hook);
};
