#pragma once

#include "comments/reviewcomment.h"
#include "comments/reviewcommentstore.h"

#include <QList>
#include <functional>

/// Writes comment snapshots on one background thread, one save at a time, so that the file of a
/// store always ends up holding the latest snapshot handed in. A snapshot that has not started
/// yet is replaced by a newer one for the same file: only the newest matters on disk.
///
/// Every saved comment must reach the disk before the process ends, so the queue drains itself
/// when the application is about to quit, when the application object is destroyed and at
/// static destruction; callers may also wait explicitly.
class CommentSaveQueue {
public:
    CommentSaveQueue() = delete;

    /// Schedules a save of the snapshot into the store's file. Call on the main thread.
    static void enqueue(const ReviewCommentStore &store, QList<ReviewComment> snapshot);
    /// Blocks until the store's file holds the latest snapshot scheduled for it.
    static void waitFor(const ReviewCommentStore &store);
    /// Blocks until every scheduled save has finished.
    static void waitForAll();
    /// True while a save of the store's file is scheduled or running.
    static bool isPending(const ReviewCommentStore &store);

    /// Runs on the save thread right before each save; lets tests hold saves back. Empty to remove.
    static void setBeforeSaveHookForTesting(std::function<void(const ReviewCommentStore &)> hook);
};
