#pragma once

#include "highlighting/highlightworker.h"

#include <QList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// The highlighter workers of one launch, shared by every highlighter that uses it (each code view
/// has one, on its own thread): a highlighter borrows workers for a stream and gives them back,
/// so that the application runs at most `maxWorkers` of them in all and a worker another view
/// has warmed up serves the next one.
///
/// Workers given back wait, warm, for the next stream. Those idle for `idleEndMs` end, except one
/// while none is lent out: it answers the next small request at once.
class HighlightWorkerPool {
public:
    struct Settings {
        HighlightWorkerLaunch launch;
        int maxWorkers = 1;
        int idleEndMs = 3000;
        bool operator==(const Settings &) const = default;
    };

    /// The pool with these settings, made on first use and shared while anyone holds it.
    static std::shared_ptr<HighlightWorkerPool> shared(const Settings &settings);
    explicit HighlightWorkerPool(const Settings &settings);
    ~HighlightWorkerPool();
    HighlightWorkerPool(const HighlightWorkerPool &) = delete;
    HighlightWorkerPool &operator=(const HighlightWorkerPool &) = delete;

    const Settings &settings() const { return m_settings; }
    int maxWorkers() const { return m_settings.maxWorkers; }

    enum class Start { never, whenNoneIdle };
    /// An idle worker (a ready one first); or, with `start`, a new one when fewer than
    /// maxWorkers run. Null when none is idle and none may start; `startFailed` tells when a
    /// start was tried and failed. Idle workers go to the streams that wait for one first: a
    /// caller that does not wait (`callerWaits`) gets none while another does.
    std::unique_ptr<HighlightWorkerProcess> take(Start start, bool *startFailed = nullptr,
                                                 bool callerWaits = false);
    /// Takes a worker back: idle again when it is alive and owes no wanted answer (stale ones
    /// are skipped by its next user), else it ends.
    void give(std::unique_ptr<HighlightWorkerProcess> worker);
    /// Starts a worker in the background unless one runs already.
    void ensureRunning();

    /// A stream that has work and no ready worker says so (all are lent out, or its own are still
    /// starting); holders then give a ready one back as soon as it is between requests, even
    /// their only one, so that two views share a warm worker rather than one waiting for a
    /// start.
    void setWaiting(bool waiting);
    /// Streams waiting now.
    int waitingCount() const;

    /// Workers running now, idle or lent out.
    int runningCount() const;
    int idleCount() const;
    /// Process ids of the idle workers, most recently used first (tests and benchmarks).
    QList<qint64> idleProcessIds() const;

    /// How many workers a stream should hold with `characters` still to highlight: a worker
    /// started for less than `charactersPerWorker` would spend as long starting as working.
    static int workersWanted(qsizetype characters, int maxWorkers);
    static constexpr qsizetype charactersPerWorker = 384 * 1024;

private:
    struct Idle {
        std::unique_ptr<HighlightWorkerProcess> worker;
        std::chrono::steady_clock::time_point since;
    };
    void endIdleWorkers();
    /// The launch of the next worker; without the code cache once a worker started with it died
    /// before it was ready.
    HighlightWorkerLaunch launch() const;

    const Settings m_settings;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Idle> m_idle; // most recently given back last
    int m_lent = 0;
    int m_waiting = 0;
    bool m_ending = false;
    std::atomic<bool> m_withoutCodeCache = false;
    std::thread m_reaper;
};
