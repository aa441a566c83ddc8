/*
 * Lends worker processes to several threads and keeps returned ones for reuse. take() moves a
 * worker out of the idle list or starts one, give() puts it back or lets it end, and a reaper
 * thread ends those left idle too long. A worker that was taken must come back through give(),
 * even a dead one, because its place under the limit is freed there. One mutex guards the idle
 * list and the counts, and a condition variable wakes the reaper when they change.
 */
#include "highlighting/highlightworkerpool.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The weak pointer lets a pool end with its last holder instead of living as long as this list.
struct SharedPool {
    HighlightWorkerPool::Settings settings;
    std::weak_ptr<HighlightWorkerPool> pool;
};

std::mutex sharedPoolsMutex;
std::vector<SharedPool> &sharedPools()
{
    static std::vector<SharedPool> pools;
    return pools;
}

} // namespace

std::shared_ptr<HighlightWorkerPool> HighlightWorkerPool::shared(const Settings &settings)
{
    const std::lock_guard lock(sharedPoolsMutex);
    std::vector<SharedPool> &pools = sharedPools();
    std::erase_if(pools, [](const SharedPool &entry) { return entry.pool.expired(); });
    for (const SharedPool &entry : pools) {
        if (entry.settings == settings) {
            // The last holder may let go after the expired entries were erased; lock() then gives
            // null and a new pool is made.
            if (std::shared_ptr<HighlightWorkerPool> pool = entry.pool.lock())
                return pool;
        }
    }
    auto pool = std::make_shared<HighlightWorkerPool>(settings);
    pools.push_back(SharedPool{settings, pool});
    return pool;
}

HighlightWorkerPool::HighlightWorkerPool(const Settings &settings)
    : m_settings{settings.launch, std::max(settings.maxWorkers, 1), std::max(settings.idleEndMs, 0)}
{
    // Started in the body, when every member the thread uses has been initialised.
    m_reaper = std::thread([this] { endIdleWorkers(); });
}

HighlightWorkerPool::~HighlightWorkerPool()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so the reaper cannot check it, miss the notification and then sleep
        // on while join() waits.
        m_ending = true;
    }
    m_changed.notify_all();
    m_reaper.join();
    // Idle workers end with the list.
}

int HighlightWorkerPool::workersWanted(qsizetype characters, int maxWorkers)
{
    // Rounds up: 393216 characters want one worker, 393217 want two. Zero gives 0, which the clamp
    // raises to 1.
    const qsizetype wanted =
        (std::max<qsizetype>(characters, 0) + charactersPerWorker - 1) / charactersPerWorker;
    return int(std::clamp<qsizetype>(wanted, 1, std::max(maxWorkers, 1)));
}

std::unique_ptr<HighlightWorkerProcess> HighlightWorkerPool::take(Start start, bool *startFailed,
                                                                  bool callerWaits)
{
    if (startFailed)
        *startFailed = false;
    std::vector<std::unique_ptr<HighlightWorkerProcess>> dead;
    std::unique_lock lock(m_mutex);
    for (auto it = m_idle.begin(); it != m_idle.end();) {
        // Workers that exited while idle go first, so that they are neither lent out nor counted
        // against the limit.
        if (!it->worker->checkAlive()) {
            dead.push_back(std::move(it->worker));
            it = m_idle.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_idle.empty() && (callerWaits || m_waiting == 0)) {
        // The most recently used ready worker is the warmest.
        auto chosen = std::find_if(m_idle.rbegin(), m_idle.rend(),
                                   [](const Idle &idle) { return idle.worker->isReady(); });
        // base() points one past the element the reverse iterator means: with the middle of three
        // chosen it is at index 2, and prev() gives 1. With none ready, the last one given back is
        // taken.
        auto at = chosen == m_idle.rend() ? std::prev(m_idle.end()) : std::prev(chosen.base());
        std::unique_ptr<HighlightWorkerProcess> worker = std::move(at->worker);
        m_idle.erase(at);
        ++m_lent;
        worker->lent();
        return worker;
    }
    if (start == Start::never || m_lent + int(m_idle.size()) >= m_settings.maxWorkers)
        return nullptr;
    // Counted before it starts, so that two threads never start more than the limit between them.
    ++m_lent;
    // Other threads can use the pool during the start. launch() needs no lock, as it reads
    // constant settings and an atomic.
    lock.unlock();
    std::unique_ptr<HighlightWorkerProcess> worker = HighlightWorkerProcess::spawn(launch());
    if (!worker) {
        lock.lock();
        // Frees the place reserved above.
        --m_lent;
        if (startFailed)
            *startFailed = true;
    }
    return worker;
}

void HighlightWorkerPool::give(std::unique_ptr<HighlightWorkerProcess> worker)
{
    if (!worker)
        return;
    const bool keep = worker->checkAlive() && worker->isReusable();
    std::unique_lock lock(m_mutex);
    --m_lent;
    if (!keep && !worker->isReady() && worker->usedCodeCache() && !m_withoutCodeCache) {
        // It ended before it was ready: the cache may be what kills it (one planted, or one
        // this node cannot take). Later workers start without it, and the file goes, so that
        // the next start of the application writes a new one.
        m_withoutCodeCache = true;
        // The flag was set under the lock, so only one call gets as far as removing the file.
        const QString path = m_settings.launch.codeCachePath;
        lock.unlock();
        // isFile() follows links and is false for a dangling one, hence the second test. Removing
        // a link leaves its target alone.
        if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
            QFile::remove(path);
        lock.lock();
    }
    // Appending keeps the list ordered by time of return, which take() and the reaper both rely
    // on.
    if (keep)
        m_idle.push_back(Idle{std::move(worker), std::chrono::steady_clock::now()});
    lock.unlock();
    // The reaper may be sleeping without a deadline, and a new idle worker or a lower lent count
    // can give it one.
    m_changed.notify_all();
    // A worker that is not kept ends here, outside the lock.
}

HighlightWorkerLaunch HighlightWorkerPool::launch() const
{
    HighlightWorkerLaunch launch = m_settings.launch;
    if (m_withoutCodeCache)
        launch.codeCachePath.clear();
    return launch;
}

void HighlightWorkerPool::ensureRunning()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_lent > 0 || !m_idle.empty())
            return;
    }
    // The lock is released by now, since take() locks the same non-recursive mutex. The worker
    // becomes idle before it is ready; a null from take() is ignored by give().
    give(take(Start::whenNoneIdle));
}

void HighlightWorkerPool::setWaiting(bool waiting)
{
    const std::lock_guard lock(m_mutex);
    // Calls must come in pairs: a missing false would keep idle workers from callers that do not
    // wait.
    m_waiting += waiting ? 1 : -1;
}

int HighlightWorkerPool::waitingCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}

int HighlightWorkerPool::runningCount() const
{
    const std::lock_guard lock(m_mutex);
    // Includes a worker that is still being started, as take() counts it beforehand.
    return m_lent + int(m_idle.size());
}

int HighlightWorkerPool::idleCount() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_idle.size());
}

QList<qint64> HighlightWorkerPool::idleProcessIds() const
{
    const std::lock_guard lock(m_mutex);
    QList<qint64> ids;
    for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it)
        ids.append(it->worker->pid());
    return ids;
}

void HighlightWorkerPool::endIdleWorkers()
{
    const auto idleFor = std::chrono::milliseconds(m_settings.idleEndMs);
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        std::vector<std::unique_ptr<HighlightWorkerProcess>> ending;
        const auto now = std::chrono::steady_clock::now();
        // The most recently used worker stays while no other runs.
        const size_t keep = m_lent == 0 ? 1 : 0;
        std::optional<std::chrono::steady_clock::time_point> next;
        // With three idle and one to keep, only indices 0 and 1 are looked at. After an erase the
        // next worker slides into place i, so i does not advance.
        for (size_t i = 0; i + keep < m_idle.size();) {
            if (now - m_idle[i].since >= idleFor) {
                ending.push_back(std::move(m_idle[i].worker));
                m_idle.erase(m_idle.begin() + qsizetype(i));
                continue;
            }
            next = next ? std::min(*next, m_idle[i].since + idleFor) : m_idle[i].since + idleFor;
            ++i;
        }
        if (!ending.empty()) {
            lock.unlock();
            // Ending a process happens without the lock; the list may change meanwhile, so the
            // scan starts over.
            ending.clear();
            lock.lock();
            continue;
        }
        // Sleeps until the earliest worker falls due, or until notified when none will. An early
        // wake-up only repeats the scan.
        if (next)
            m_changed.wait_until(lock, *next);
        else
            m_changed.wait(lock);
    }
}
