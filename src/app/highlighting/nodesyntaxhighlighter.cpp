#include "highlighting/nodesyntaxhighlighter.h"

#include "highlighting/highlighterreply.h"

#include "highlighting/highlightworker.h"
#include "highlighting/highlightworkerpool.h"

#include "process/nodelocator.h"
#include "theme/resourcepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <numeric>
#include <poll.h>

namespace {

constexpr int readyTimeoutMs = 20'000;
// A worker is sent requests ahead of its answers: always two, more while they are small.
constexpr int requestsInFlightPerWorker = 2;
constexpr int maxRequestsInFlightPerWorker = 4;
constexpr qsizetype inFlightBytesPerWorker = 32 * 1024;
// A request that a dying worker was answering goes to another worker, up to this many times; a
// text that has killed that many workers would kill the next one too.
constexpr int triesPerRequest = 3;
// What a worker is given for any request, and per thousand characters of its text: generous
// for highlight.js on a busy machine at low priority, yet seconds for the texts of a review.
constexpr int requestBaseDeadlineMs = 4'000;
constexpr int requestDeadlineMsPerThousandCharacters = 20;
// Detection highlights the text in every language and keeps the best.
constexpr int detectionDeadlineFactor = 16;
// How often a stream that holds no worker while all are lent out looks for one given back.
constexpr int poolWaitMs = 10;

QByteArray requestFrame(int id, const SyntaxHighlighter::Request &request, bool ignoreIllegals)
{
    const QByteArray body = request.text.toUtf8();
    QJsonObject header{{"id", id}, {"ignoreIllegals", ignoreIllegals}, {"bytes", body.size()}};
    header.insert("language", request.language ? QJsonValue(*request.language) : QJsonValue());
    QByteArray frame = QJsonDocument(header).toJson(QJsonDocument::Compact);
    frame.reserve(frame.size() + 1 + body.size());
    frame.append('\n');
    frame.append(body);
    return frame;
}

} // namespace

NodeSyntaxHighlighter::NodeSyntaxHighlighter(const Options &options)
    : m_options(options)
{
    // As many workers as there are cores for them: the window's thread mostly waits meanwhile.
    if (m_options.maxWorkers < 1)
        m_options.maxWorkers = std::max(QThread::idealThreadCount(), 1);
    HighlightWorkerLaunch launch{m_options.nodePath, m_options.scriptPath, QString(), m_options.niceness};
    if (m_options.useCodeCache)
        launch.codeCachePath =
            m_options.codeCachePath.isEmpty() ? defaultCodeCachePath() : m_options.codeCachePath;
    m_pool = HighlightWorkerPool::shared({launch, m_options.maxWorkers, m_options.idleEndMs});
}

NodeSyntaxHighlighter::~NodeSyntaxHighlighter() = default;

QString NodeSyntaxHighlighter::defaultScriptPath()
{
    return ResourcePaths::locate(QStringLiteral("highlighter/highlight-worker.js"));
}

int NodeSyntaxHighlighter::requestDeadlineMs(qsizetype characters, bool detectsLanguage, int cap)
{
    const qint64 perThousand =
        qint64(requestDeadlineMsPerThousandCharacters) * (detectsLanguage ? detectionDeadlineFactor : 1);
    const qint64 deadline = requestBaseDeadlineMs + std::max<qint64>(characters, 0) * perThousand / 1000;
    return int(std::min<qint64>(deadline, std::max(cap, 1)));
}

int NodeSyntaxHighlighter::restartDelayMs(int failures, int first, int cap)
{
    // The first death is answered at once: a worker killed from outside is no pattern.
    if (failures <= 1)
        return 0;
    qint64 delay = std::max(first, 1);
    for (int i = 2; i < failures && delay < cap; ++i)
        delay *= 2;
    return int(std::min<qint64>(delay, cap));
}

std::unique_ptr<NodeSyntaxHighlighter> NodeSyntaxHighlighter::create(const Options &options)
{
    Options resolved = options;
    if (resolved.nodePath.isEmpty()) {
        const std::optional<QString> node = NodeLocator::node();
        if (!node)
            return nullptr;
        resolved.nodePath = *node;
    }
    if (resolved.scriptPath.isEmpty())
        resolved.scriptPath = defaultScriptPath();
    if (!QFileInfo(resolved.scriptPath).isFile())
        return nullptr;
    std::unique_ptr<NodeSyntaxHighlighter> highlighter(new NodeSyntaxHighlighter(resolved));
    if (resolved.startsWithoutWorker) {
        // Its first stream waits for it to be ready; meanwhile the thread is free.
        highlighter->m_pool->ensureRunning();
        return highlighter;
    }
    // A worker that dies over its code cache is tried once more without it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool startFailed = false;
        std::unique_ptr<HighlightWorkerProcess> worker =
            highlighter->m_pool->take(HighlightWorkerPool::Start::whenNoneIdle, &startFailed);
        // Every worker lent out to other highlighters: they run.
        if (!worker && !startFailed)
            return highlighter;
        const bool ready = worker && worker->waitUntilReady(readyTimeoutMs);
        const bool usedCodeCache = worker && worker->usedCodeCache();
        highlighter->m_pool->give(std::move(worker));
        if (ready)
            return highlighter;
        if (!usedCodeCache)
            break;
    }
    return nullptr;
}

QString NodeSyntaxHighlighter::defaultCodeCachePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/Vantrel/highlighter/highlight-js.code-cache");
}

void NodeSyntaxHighlighter::setIgnoreIllegals(bool ignore)
{
    m_ignoreIllegals = ignore;
}

bool NodeSyntaxHighlighter::setTheme(const QString &themeName)
{
    const std::optional<HighlightTheme> theme = HighlightTheme::named(themeName);
    if (!theme)
        return false;
    m_theme = *theme;
    return true;
}

void NodeSyntaxHighlighter::remember(const CacheKey &key, const Runs &runs)
{
    // The text is shared with the caller's copy, but counts: the cache may be all that keeps it.
    const qint64 cost = key.text.size() * 2 + runs.packed.size() + 64;
    if (cost > m_options.cacheBytes)
        return;
    if (const auto it = m_cache.find(key); it != m_cache.end()) {
        m_cacheCost -= it->cost;
        m_cache.erase(it);
    }
    while (m_cacheCost + cost > m_options.cacheBytes && !m_cache.isEmpty()) {
        auto oldest = m_cache.begin();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_cacheCost -= oldest->cost;
        m_cache.erase(oldest);
    }
    m_cache.insert(key, CacheEntry{runs, cost, ++m_useCounter});
    m_cacheCost += cost;
}

qint64 NodeSyntaxHighlighter::workerProcessId() const
{
    const QList<qint64> ids = m_pool->idleProcessIds();
    return ids.isEmpty() ? 0 : ids.constFirst();
}

std::optional<StyledText> NodeSyntaxHighlighter::highlight(const QString &text,
                                                           const std::optional<QString> &language)
{
    return highlightAll({Request{text, language}}).constFirst();
}

std::optional<StyledText> NodeSyntaxHighlighter::cachedResult(const Request &request)
{
    if (m_options.cacheBytes <= 0)
        return std::nullopt;
    const auto it = m_cache.find(CacheKey{request.text, request.language, m_ignoreIllegals});
    if (it == m_cache.end())
        return std::nullopt;
    it->lastUse = ++m_useCounter;
    return HighlighterReply::styledText(request.text, it->runs.keys,
                                        HighlighterReply::unpackedRuns(it->runs.packed), m_theme);
}

void NodeSyntaxHighlighter::highlightStream(Stream &stream)
{
    HighlightWorkerPool &pool = *m_pool;
    // Every request handed out gets its result through take() unless the stream is no longer
    // wanted: the stream counts on it to know when a piece of its work is complete.
    QHash<qsizetype, Request> unanswered;
    QHash<qsizetype, int> tries;
    std::deque<qsizetype> queue; // handed out by the stream, not yet sent to a worker
    qsizetype nextIndex = 0;
    bool dry = false; // the stream had nothing more since the last result
    bool cancelled = false;
    bool answered = false;
    // Characters handed out by the stream, and those of them queued here: with what the stream
    // expects in all, they tell how many workers the rest is worth.
    qsizetype handedOutCharacters = 0;
    qsizetype queuedCharacters = 0;

    // The workers this stream borrowed; all go back to the pool, however the stream ends.
    struct Borrowed {
        HighlightWorkerPool &pool;
        std::vector<std::unique_ptr<HighlightWorkerProcess>> workers;
        bool waiting = false;
        void setWaiting(bool wait)
        {
            if (std::exchange(waiting, wait) != wait)
                pool.setWaiting(wait);
        }
        void giveBack(size_t at)
        {
            pool.give(std::move(workers[at]));
            workers.erase(workers.begin() + qsizetype(at));
        }
        ~Borrowed()
        {
            setWaiting(false);
            for (std::unique_ptr<HighlightWorkerProcess> &worker : workers)
                pool.give(std::move(worker));
        }
    } borrowed{pool, {}};
    std::vector<std::unique_ptr<HighlightWorkerProcess>> &workers = borrowed.workers;
    m_workersUsed = 0;

    const auto fail = [&](qsizetype index) {
        unanswered.remove(index);
        if (!cancelled)
            stream.take(index, std::nullopt);
    };
    // Without any worker every request yields nothing, including those its results would cause.
    const auto failEverything = [&] {
        for (qsizetype index : std::as_const(queue))
            fail(index);
        queue.clear();
        for (const qsizetype index : unanswered.keys())
            fail(index);
        while (!cancelled && stream.isWanted()) {
            if (!stream.next())
                return;
            stream.take(nextIndex++, std::nullopt);
        }
    };

    // A stream that waits gets workers started again for as long as it is wanted, each start
    // after a longer delay while they keep failing; any other stream gets a first start and two
    // replacements, at once.
    const bool waits = stream.waitsForWorkers();
    int startsLeft = 3;
    int failures = 0; // worker deaths and failed starts since the last answer
    bool heldUp = false;
    const auto setHeldUp = [&](bool held) {
        if (std::exchange(heldUp, held) != held && !cancelled && stream.isWanted())
            stream.heldUp(held);
    };
    const auto waitWhileWanted = [&](int delayMs) {
        QElapsedTimer waited;
        waited.start();
        for (qint64 left = delayMs; left > 0; left = delayMs - waited.elapsed()) {
            if (!stream.isWanted())
                return false;
            QThread::msleep(ulong(std::min<qint64>(left, 50)));
        }
        return stream.isWanted();
    };
    // A first worker: an idle one, a new one, or, while other streams hold them all, the first
    // they give back. False when one could not start, or the stream is no longer wanted.
    const auto borrowFirst = [&] {
        for (;;) {
            bool startFailed = false;
            if (std::unique_ptr<HighlightWorkerProcess> worker =
                    pool.take(HighlightWorkerPool::Start::whenNoneIdle, &startFailed, borrowed.waiting)) {
                borrowed.setWaiting(false);
                workers.push_back(std::move(worker));
                return true;
            }
            if (startFailed)
                return false;
            borrowed.setWaiting(true);
            if (!cancelled && stream.isWanted())
                stream.whileWaiting();
            if (!waitWhileWanted(poolWaitMs))
                return false;
        }
    };
    const auto startReplacement = [&] {
        if (!waits) {
            // Only a start that fails counts: a worker handed to another stream and back is none.
            for (; startsLeft > 0; --startsLeft) {
                if (borrowFirst()) {
                    if (workers.back()->waitUntilReady(readyTimeoutMs))
                        return true;
                    borrowed.giveBack(workers.size() - 1);
                } else if (!stream.isWanted()) {
                    return false;
                }
            }
            return false;
        }
        for (;;) {
            if (failures > 0)
                setHeldUp(true);
            // The rows wait in their tints, not unstyled.
            stream.whileWaiting();
            if (!waitWhileWanted(
                    restartDelayMs(failures, m_options.firstRestartDelayMs, m_options.restartDelayCapMs)))
                return false;
            // The loop sees it become ready, or die, without holding the thread meanwhile.
            if (borrowFirst())
                return true;
            if (!stream.isWanted())
                return false;
            ++failures;
        }
    };

    if (!startReplacement()) {
        failEverything();
        return;
    }

    const auto failInFlight = [&](HighlightWorkerProcess &worker) {
        for (const int index : worker.inFlight()) {
            if (index < 0)
                continue;
            if (++tries[index] >= triesPerRequest) {
                if (!cancelled)
                    stream.lostToWorker(index);
                fail(index);
            } else {
                queue.push_front(index);
                queuedCharacters += unanswered.value(index).text.size();
            }
        }
        worker.inFlight().clear();
        worker.stop();
        ++failures;
    };
    // Each request is given time by its size, counted from when its worker got to it, so that a
    // hung worker is found in seconds while a large text still gets what it needs.
    const auto abandonHungWorkers = [&] {
        for (const auto &worker : workers) {
            if (!worker->isAlive())
                continue;
            if (worker->inFlight().empty()) {
                if (!worker->isReady()
                    && worker->sinceStart() > std::min(readyTimeoutMs, m_options.stallTimeoutMs))
                    failInFlight(*worker);
                continue;
            }
            const int front = worker->inFlight().front();
            const auto request = unanswered.constFind(front);
            const qsizetype characters = request == unanswered.constEnd() ? 0 : request->text.size();
            const bool detects = request != unanswered.constEnd() && !request->language;
            // The size of an earlier stream's request is unknown here: it gets the longest time.
            const int deadline = front < 0 ? m_options.stallTimeoutMs
                                           : requestDeadlineMs(characters, detects, m_options.stallTimeoutMs);
            if (worker->frontElapsed() > deadline) {
                // A request that hung a worker is not tried again: it would hang the next one.
                if (front >= 0)
                    tries[front] = triesPerRequest;
                failInFlight(*worker);
            }
        }
    };
    // Another stream waits for a ready worker (this one's own wait not counted).
    const auto othersWait = [&] { return pool.waitingCount() > (borrowed.waiting ? 1 : 0); };
    // The ready worker this stream gives to a stream that waits, once it is between requests; it
    // takes nothing more meanwhile.
    HighlightWorkerProcess *sharing = nullptr;
    // Borrows more workers while the work left is worth them, and gives back those it no longer
    // needs, or that a stream waits for, as soon as they are between requests.
    const auto balance = [&] {
        for (size_t i = workers.size(); i-- > 0;) {
            if (!workers[i]->isAlive())
                borrowed.giveBack(i);
        }
        sharing = nullptr;
        if (cancelled || workers.empty()) {
            borrowed.setWaiting(false);
            return;
        }
        const auto readyCount = [&] {
            return std::count_if(workers.begin(), workers.end(),
                                 [](const auto &worker) { return worker->isReady(); });
        };
        const qsizetype left =
            std::max<qsizetype>(stream.expectedCharacters() - handedOutCharacters, 0) + queuedCharacters;
        const int wanted = HighlightWorkerPool::workersWanted(left, pool.maxWorkers());
        // A worker taken now serves this stream before any other gets it.
        const size_t heldBefore = workers.size();
        // New processes start only after the first answer: starting one costs more than the
        // stream's first, most wanted texts. An idle warm worker is taken whenever none is ready.
        while (!queue.empty() && (int(workers.size()) < wanted || readyCount() == 0)) {
            std::unique_ptr<HighlightWorkerProcess> worker =
                pool.take(answered && int(workers.size()) < wanted ? HighlightWorkerPool::Start::whenNoneIdle
                                                                   : HighlightWorkerPool::Start::never,
                          nullptr, borrowed.waiting);
            if (!worker)
                break;
            workers.push_back(std::move(worker));
        }
        borrowed.setWaiting(readyCount() == 0 && !queue.empty());
        if (othersWait()) {
            // A worker is shared once it has answered this stream, so that a turn always brings
            // an answer.
            for (size_t i = heldBefore; i-- > 0;) {
                if (!workers[i]->isReady() || workers[i]->answersSinceLent() == 0)
                    continue;
                if (workers[i]->isBetweenRequests())
                    borrowed.giveBack(i);
                else
                    sharing = workers[i].get();
                break;
            }
        } else {
            for (size_t i = workers.size(); i-- > 0 && int(workers.size()) > std::max(wanted, 1);) {
                if (workers[i]->isBetweenRequests() && queue.empty())
                    borrowed.giveBack(i);
            }
        }
        m_workersUsed = std::max(m_workersUsed, int(workers.size()));
    };

    std::vector<pollfd> fds;
    std::vector<HighlightWorkerProcess *> owners;
    for (;;) {
        cancelled = cancelled || !stream.isWanted();
        balance();
        // One more request from the stream, queued here or answered from the cache; false when
        // it has none now.
        const auto askStream = [&] {
            if (cancelled || dry)
                return false;
            std::optional<Request> request = stream.next();
            if (!request) {
                dry = true;
                return false;
            }
            const qsizetype index = nextIndex++;
            handedOutCharacters += request->text.size();
            if (std::optional<StyledText> cached = cachedResult(*request)) {
                stream.take(index, std::move(cached));
                cancelled = !stream.isWanted();
                return true;
            }
            queuedCharacters += request->text.size();
            unanswered.insert(index, std::move(*request));
            queue.push_back(index);
            return true;
        };
        // The ready worker with the least in flight among those that take more now: every worker
        // has a little more than its next request, so that none idles while this thread is busy
        // with answers, and none holds much that another could have done at the end.
        const auto nextTaker = [&]() -> HighlightWorkerProcess * {
            HighlightWorkerProcess *best = nullptr;
            for (const auto &held : workers) {
                HighlightWorkerProcess *worker = held.get();
                const int count = int(worker->inFlight().size());
                if (worker == sharing || !worker->isReady() || count >= maxRequestsInFlightPerWorker
                    || (count >= requestsInFlightPerWorker
                        && worker->inFlightBytes() >= inFlightBytesPerWorker))
                    continue;
                if (!best || worker->inFlightBytes() < best->inFlightBytes())
                    best = worker;
            }
            return best;
        };
        // The stream is asked only when a worker can take its request, so that it decides as late
        // as possible; answers it already had cost no worker.
        while (HighlightWorkerProcess *taker = nextTaker()) {
            if (queue.empty() && !askStream())
                break;
            if (queue.empty())
                continue;
            const qsizetype index = queue.front();
            queue.pop_front();
            const Request &request = unanswered[index];
            queuedCharacters -= request.text.size();
            taker->enqueue(int(index), requestFrame(int(index), request, m_ignoreIllegals));
        }
        // While no worker is ready, one request waits here: the stream's work shows in the count.
        if (queue.empty() && !nextTaker())
            askStream();
        if (cancelled) {
            queue.clear();
            queuedCharacters = 0;
            // The next pass gets the workers at once; they skip what this one asked for.
            for (const auto &worker : workers)
                worker->discardInFlight();
        }
        const bool anyInFlight = std::any_of(workers.begin(), workers.end(),
                                             [](const auto &worker) { return worker->hasLiveRequests(); });
        if (!anyInFlight && queue.empty() && (cancelled || dry))
            break;
        const bool anyReady =
            std::any_of(workers.begin(), workers.end(), [](const auto &worker) { return worker->isReady(); });
        if (!anyReady && workers.empty()) {
            if (cancelled || !startReplacement()) {
                failEverything();
                break;
            }
            continue;
        }

        if ((anyInFlight || !anyReady) && !cancelled)
            stream.whileWaiting();
        fds.clear();
        owners.clear();
        for (const auto &worker : workers) {
            fds.push_back(pollfd{worker->readFd(), POLLIN, 0});
            owners.push_back(worker.get());
            if (worker->wantsWrite()) {
                fds.push_back(pollfd{worker->writeFd(), POLLOUT, 0});
                owners.push_back(worker.get());
            }
        }
        // Another stream may give a worker back meanwhile: a stream with work waiting looks
        // again soon.
        const int timeoutMs = borrowed.waiting || sharing ? poolWaitMs
                              : !queue.empty() && int(workers.size()) < pool.maxWorkers()
                                  ? poolWaitMs * 5
                                  : std::clamp(m_options.stallTimeoutMs / 4, 10, 250);
        const int n = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
        if (n < 0 && errno != EINTR) {
            failEverything();
            break;
        }
        abandonHungWorkers();
        if (n <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            HighlightWorkerProcess *worker = owners[i];
            if (!worker->isAlive() || fds[i].revents == 0)
                continue;
            if (fds[i].events == POLLOUT) {
                if (!worker->writeSome())
                    failInFlight(*worker);
                continue;
            }
            const bool open = worker->readSome();
            while (std::optional<HighlightWorkerProcess::Message> message = worker->takeMessage()) {
                if (worker->inFlight().empty())
                    break;
                const int index = worker->popFront();
                const QJsonObject &header = message->header;
                const int expected = index < 0 ? HighlightWorkerProcess::staleIndex(index) : index;
                if (header.value("id").toInt(-1) != expected) {
                    // Out of step with the worker: nothing it says can be trusted any more.
                    worker->inFlight().push_front(index);
                    failInFlight(*worker);
                    break;
                }
                // An answer to an earlier stream that no longer wanted it.
                if (index < 0)
                    continue;
                const Request request = unanswered.take(index);
                std::optional<StyledText> result;
                if (header.value("ok").toBool()
                    && header.value("length").toInteger(-1) == request.text.size()) {
                    const QJsonArray keys = header.value("keys").toArray();
                    result = HighlighterReply::styledText(request.text, keys, message->data, m_theme);
                    if (result && m_options.cacheBytes > 0)
                        remember(CacheKey{request.text, request.language, m_ignoreIllegals},
                                 Runs{keys, HighlighterReply::packedRuns(message->data)});
                }
                failures = 0;
                answered = true;
                setHeldUp(false);
                if (!cancelled) {
                    stream.take(index, std::move(result));
                    dry = false;
                }
            }
            if (!open && worker->isAlive())
                failInFlight(*worker);
            else if (!worker->isAlive() && !worker->isReady())
                ++failures; // it said that highlight.js cannot be loaded
        }
    }
}
