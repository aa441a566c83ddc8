#pragma once

#include "background/backgroundtask.h"

#include <QObject>
#include <QPointer>
#include <utility>

/// Runs blocking jobs on the pool and delivers, on the main thread, only what the latest of them
/// hands over. Jobs are numbered: whatever an earlier job, or one cancelled since, delivers is
/// dropped. The work itself is never interrupted. A job may hand over early results while it runs
/// (its `post`); they arrive in the order they were posted and all before its result, which ends
/// the job. Main thread only, but for `post`.
class LatestJob : public QObject {
    Q_OBJECT

public:
    explicit LatestJob(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    /// Starts `work(post)` in the background and returns its number; `post(call)` from the job's
    /// thread runs `call()` on the main thread while the job is still the latest. `done(result)`
    /// gets work's result likewise. What any earlier job delivers from now on is dropped.
    template <typename Work, typename Done> quint64 start(Work work, Done done)
    {
        const quint64 generation = ++m_generation;
        m_isRunning = true;
        const auto post = [guard = QPointer<LatestJob>(this), generation](auto call) {
            callOnMainThread(guard, [generation, call = std::move(call)](LatestJob *self) mutable {
                if (self->isLatest(generation))
                    call();
            });
        };
        // The result is posted by the job's own thread after everything it posted while running:
        // early results come first.
        runInBackground(
            this, [work = std::move(work), post]() mutable { return work(post); },
            [generation, done = std::move(done)](LatestJob *self, auto result) mutable {
                if (!self->isLatest(generation))
                    return;
                self->m_isRunning = false;
                done(std::move(result));
            });
        return generation;
    }

    /// Drops whatever the running job delivers from now on.
    void cancel()
    {
        ++m_generation;
        m_isRunning = false;
    }
    /// True from start() until the job's result is delivered, or until cancel().
    bool isRunning() const { return m_isRunning; }
    /// The number of the latest job started (0 before the first).
    quint64 generation() const { return m_generation; }

private:
    bool isLatest(quint64 generation) const { return m_isRunning && generation == m_generation; }

    quint64 m_generation = 0;
    bool m_isRunning = false;
};
