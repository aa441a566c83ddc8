/*
 * Reads a change set and then its snapshot on one worker thread, and hands each over at most once.
 * start() queues read(), which stores its results in the one shared Prefetch; takeChangeSet() and
 * then takeSnapshot() claim them and sleep on the condition variable until they are there. The
 * claims settle races: a taker that asks for something else drops the data, and read() checks the
 * claim before storing. The order of the takes matters, since a snapshot is given out solely for
 * the change set taken before it.
 */
#include "shell/startupprefetch.h"

#include "git/gitchangeset.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <condition_variable>
#include <mutex>

namespace {

// A claim leaves open once and returns to it in reset().
enum class Claim { open, taken, dropped };

struct Prefetch {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    QString rootUrl;
    DiffLayoutMode layout = DiffLayoutMode::unified;

    Claim changeSetClaim = Claim::open;
    bool changeSetDone = false;
    std::optional<GitChangeLoadResult> changeSet;
    std::optional<GitChangeContext> takenContext; // what the change set's taker was given

    Claim snapshotClaim = Claim::open;
    std::optional<ReviewSnapshot> early; // without the texts
    bool snapshotDone = false;
    std::optional<ReviewSnapshot> snapshot;

    // The caller holds the mutex. The dropped claim also keeps read() from storing a snapshot
    // later.
    void dropSnapshot()
    {
        snapshotClaim = Claim::dropped;
        early.reset();
        snapshot.reset();
    }
};

Prefetch &prefetch()
{
    static Prefetch state;
    return state;
}

// A thread of its own: the loads that wait for it run on the global pool, which on two cores has
// no thread to spare for it.
QThreadPool &pool()
{
    static QThreadPool threads;
    threads.setMaxThreadCount(1);
    return threads;
}

void read(const QString &rootUrl, DiffLayoutMode layout)
{
    Prefetch &state = prefetch();
    GitChangeLoadResult result = GitChangeSet::load(rootUrl, GitDiffScope::branch());
    const std::optional<GitChangeContext> context = result.repository;
    {
        std::lock_guard lock(state.mutex);
        if (state.changeSetClaim != Claim::dropped)
            state.changeSet = std::move(result);
        state.changeSetDone = true;
        // Without a repository read() returns with snapshotDone still false; the dropped claim
        // makes takeSnapshot() return before it would wait for that.
        if (!context)
            state.dropSnapshot();
    }
    state.changed.notify_all();
    {
        std::lock_guard lock(state.mutex);
        if (!context || state.snapshotClaim == Claim::dropped) // the window asked for something else
            return;
    }
    const ReviewSnapshot::DocumentReady ready = [&state](const ReviewSnapshot &early) {
        {
            std::lock_guard lock(state.mutex);
            if (state.snapshotClaim != Claim::dropped)
                state.early = early;
        }
        state.changed.notify_all();
    };
    // Runs without the lock, so takers can get in and wait meanwhile. A drop during the load
    // doesn't stop it; the result is discarded below.
    ReviewSnapshot snapshot = ReviewSnapshot::load(rootUrl, *context, layout, ready);
    {
        std::lock_guard lock(state.mutex);
        if (state.snapshotClaim != Claim::dropped)
            state.snapshot = std::move(snapshot);
        state.snapshotDone = true;
    }
    state.changed.notify_all();
}

} // namespace

namespace StartupPrefetch {

void start(const QString &rootUrl, DiffLayoutMode layout)
{
    // Made before the pool, so at exit the pool goes first, and its destructor waits for read()
    // while the state still exists.
    Prefetch &state = prefetch();
    {
        std::lock_guard lock(state.mutex);
        if (state.started)
            return;
        state.started = true;
        state.rootUrl = rootUrl;
        state.layout = layout;
    }
    (void)QtConcurrent::run(&pool(), [rootUrl, layout] { read(rootUrl, layout); });
}

std::optional<GitChangeLoadResult> takeChangeSet(const QString &rootUrl, const GitDiffScope &scope)
{
    Prefetch &state = prefetch();
    std::unique_lock lock(state.mutex);
    if (!state.started || state.changeSetClaim != Claim::open)
        return std::nullopt;
    // One mismatch ends the prefetch until reset(): after a request for another folder, the
    // original one gets nothing either.
    if (state.rootUrl != rootUrl || !(scope == GitDiffScope::branch())) {
        state.changeSetClaim = Claim::dropped;
        state.changeSet.reset();
        state.dropSnapshot();
        return std::nullopt;
    }
    // Claimed before the wait, which releases the mutex: a second caller then returns at once
    // instead of waiting for a result that goes to the first.
    state.changeSetClaim = Claim::taken;
    state.changed.wait(lock, [&] { return state.changeSetDone; });
    std::optional<GitChangeLoadResult> result = std::exchange(state.changeSet, std::nullopt);
    if (result)
        state.takenContext = result->repository;
    return result;
}

std::optional<ReviewSnapshot> takeSnapshot(const QString &rootUrl, const GitChangeContext &context,
                                           DiffLayoutMode layout,
                                           const ReviewSnapshot::DocumentReady &documentReady)
{
    Prefetch &state = prefetch();
    std::unique_lock lock(state.mutex);
    if (!state.started || state.snapshotClaim != Claim::open)
        return std::nullopt;
    // Only of the change set handed over, unchanged: another scope, or a change set read again,
    // is read afresh.
    if (state.changeSetClaim != Claim::taken || !state.takenContext || !(*state.takenContext == context)
        || state.rootUrl != rootUrl || state.layout != layout) {
        state.dropSnapshot();
        return std::nullopt;
    }
    state.snapshotClaim = Claim::taken;
    state.changed.wait(lock, [&] { return state.early || state.snapshotDone; });
    // If the full snapshot is already there, the early one is skipped. The callback runs unlocked,
    // because read() needs the mutex to store the full snapshot.
    if (!state.snapshotDone && documentReady) {
        const ReviewSnapshot early = *std::exchange(state.early, std::nullopt);
        lock.unlock();
        documentReady(early);
        lock.lock();
    }
    state.early.reset();
    state.changed.wait(lock, [&] { return state.snapshotDone; });
    return std::exchange(state.snapshot, std::nullopt);
}

void reset()
{
    Prefetch &state = prefetch();
    // Waits before locking: read() takes the mutex to finish, so holding it here would deadlock.
    pool().waitForDone();
    std::lock_guard lock(state.mutex);
    state.started = false;
    state.changeSetClaim = Claim::open;
    state.changeSetDone = false;
    state.changeSet.reset();
    state.takenContext.reset();
    state.snapshotClaim = Claim::open;
    state.early.reset();
    state.snapshotDone = false;
    state.snapshot.reset();
}

} // namespace StartupPrefetch
