#include "highlighting/nodesyntaxhighlighter.h"

#include "highlighting/highlighterreply.h"

#include "process/childprocess.h"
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
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <numeric>
#include <poll.h>

namespace {

constexpr int readyTimeoutMs = 20'000;
constexpr int requestsInFlightPerWorker = 2;
// A request that a dying worker was answering goes to another worker, up to this many times; a
// text that has killed that many workers would kill the next one too.
constexpr int triesPerRequest = 3;
// What a worker is given for any request, and per thousand characters of its text: generous
// for highlight.js on a busy machine at low priority, yet seconds for the texts of a review.
constexpr int requestBaseDeadlineMs = 4'000;
constexpr int requestDeadlineMsPerThousandCharacters = 20;
// Detection highlights the text in every language and keeps the best.
constexpr int detectionDeadlineFactor = 16;
// Below this many bytes a batch is not worth a second process.
constexpr qsizetype parallelBatchBytes = 256 * 1024;
// How much lower than the application the workers run.
constexpr int backgroundNiceness = 10;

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

/// One running worker: its pipes, what is still to be written, what was read and not yet taken,
/// and the requests it is answering, in order.
class HighlightWorkerProcess {
public:
    using Message = HighlighterReply::Message;

    static std::unique_ptr<HighlightWorkerProcess> spawn(const QString &node, const QString &script)
    {
        ProcessCommand invocation;
        invocation.program = QFile::encodeName(node);
        invocation.arguments = {QFile::encodeName(script)};
        invocation.streamInput = true;
        invocation.errorOutput = ProcessCommand::ErrorOutput::discard;
        // The window's thread must get a core as soon as it needs one, even while every worker
        // is busy styling a large review.
        invocation.lowerPriority = backgroundNiceness;
        std::unique_ptr<ChildProcess> child = ChildProcess::start(invocation);
        if (!child)
            return nullptr;
        return std::unique_ptr<HighlightWorkerProcess>(new HighlightWorkerProcess(std::move(child)));
    }

    ~HighlightWorkerProcess() { stop(); }

    qint64 pid() const { return m_child ? m_child->processId() : 0; }
    bool isAlive() const { return m_alive; }
    bool isReady() const { return m_ready; }
    int writeFd() const { return m_child ? m_child->inputFd() : -1; }
    int readFd() const { return m_child ? m_child->outputFd() : -1; }
    bool wantsWrite() const { return m_alive && m_writeOffset < m_writeBuffer.size(); }
    std::deque<int> &inFlight() { return m_inFlight; }
    /// Takes the oldest request in flight: it was answered, and the worker is on the next one.
    int popFront()
    {
        const int index = m_inFlight.front();
        m_inFlight.pop_front();
        m_frontSince.start();
        return index;
    }
    /// How long the worker has been on its oldest request.
    qint64 frontElapsed() const { return m_frontSince.elapsed(); }
    qint64 sinceStart() const { return m_startedAt.elapsed(); }

    void enqueue(int requestIndex, const QByteArray &frame)
    {
        if (m_inFlight.empty())
            m_frontSince.start();
        if (m_writeOffset == m_writeBuffer.size()) {
            m_writeBuffer = frame;
            m_writeOffset = 0;
        } else {
            m_writeBuffer.append(frame);
        }
        m_inFlight.push_back(requestIndex);
    }

    /// Writes what the pipe takes; false when the worker is gone.
    bool writeSome()
    {
        while (m_child && m_writeOffset < m_writeBuffer.size()) {
            const qsizetype n = m_child->writeSome(m_writeBuffer.constData() + m_writeOffset,
                                                   m_writeBuffer.size() - m_writeOffset);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            m_writeOffset += n;
        }
        if (m_writeOffset == m_writeBuffer.size()) {
            m_writeBuffer.clear();
            m_writeOffset = 0;
        }
        return m_child != nullptr;
    }

    /// Reads what is available; false at the end of the output.
    bool readSome()
    {
        if (!m_child)
            return false;
        for (;;) {
            if (m_readOffset > 0 && m_readOffset * 2 > m_readBuffer.size()) {
                m_readBuffer.remove(0, m_readOffset);
                m_readOffset = 0;
            }
            const qsizetype chunk =
                std::max<qsizetype>(65536, std::min<qsizetype>(m_readBuffer.size(), 4 << 20));
            switch (m_child->readSome(ChildProcess::Channel::output, m_readBuffer, chunk)) {
            case ChildProcess::ReadStatus::data:
                continue;
            case ChildProcess::ReadStatus::wouldBlock:
                return true;
            case ChildProcess::ReadStatus::end:
                return false;
            }
        }
    }

    /// The next complete message, if one has arrived; a "ready" line is consumed here.
    std::optional<Message> takeMessage()
    {
        for (;;) {
            std::optional<Message> message = HighlighterReply::take(m_readBuffer, m_readOffset);
            if (!message)
                return std::nullopt;
            const QJsonObject &header = message->header;
            if (header.contains("ready")) {
                m_ready = header.value("ready").toBool();
                if (!m_ready)
                    stop();
                continue;
            }
            return message;
        }
    }

    /// Ends the process (it keeps no state worth a graceful exit): the child's destructor kills
    /// its group and reaps it.
    void stop()
    {
        m_child.reset();
        m_alive = false;
    }

    /// False once the process has exited, even if nothing was written or read since.
    bool checkAlive()
    {
        if (m_alive && m_child && m_child->pollExit())
            stop();
        return m_alive;
    }

private:
    explicit HighlightWorkerProcess(std::unique_ptr<ChildProcess> child)
        : m_child(std::move(child))
    {
        m_startedAt.start();
        m_frontSince.start();
    }

    std::unique_ptr<ChildProcess> m_child;
    bool m_alive = true;
    bool m_ready = false;
    QByteArray m_writeBuffer;
    qsizetype m_writeOffset = 0;
    QByteArray m_readBuffer;
    qsizetype m_readOffset = 0;
    std::deque<int> m_inFlight;
    QElapsedTimer m_frontSince;
    QElapsedTimer m_startedAt;
};

namespace {

/// Waits until the worker has said whether highlight.js loaded.
bool waitUntilReady(HighlightWorkerProcess &worker)
{
    QElapsedTimer timer;
    timer.start();
    while (worker.isAlive() && !worker.isReady()) {
        const qint64 left = readyTimeoutMs - timer.elapsed();
        if (left <= 0)
            break;
        pollfd fd{worker.readFd(), POLLIN, 0};
        const int n = ::poll(&fd, 1, int(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const bool open = worker.readSome();
        worker.takeMessage(); // consumes the ready line
        if (!open && !worker.isReady())
            break;
    }
    if (!worker.isReady())
        worker.stop();
    return worker.isReady();
}

} // namespace

NodeSyntaxHighlighter::NodeSyntaxHighlighter(const Options &options)
    : m_options(options)
{
    if (m_options.maxWorkers < 1)
        m_options.maxWorkers = std::clamp(QThread::idealThreadCount(), 1, 4);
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
        if (std::unique_ptr<HighlightWorkerProcess> worker =
                HighlightWorkerProcess::spawn(resolved.nodePath, resolved.scriptPath))
            highlighter->m_workers.push_back(std::move(worker));
    } else if (!highlighter->startWorker()) {
        return nullptr;
    }
    return highlighter;
}

bool NodeSyntaxHighlighter::startWorker()
{
    std::unique_ptr<HighlightWorkerProcess> worker =
        HighlightWorkerProcess::spawn(m_options.nodePath, m_options.scriptPath);
    if (!worker || !waitUntilReady(*worker))
        return false;
    m_workers.push_back(std::move(worker));
    return true;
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
    for (const auto &worker : m_workers) {
        if (worker->isAlive())
            return worker->pid();
    }
    return 0;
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
    // Every request handed out gets its result through take() unless the stream is no longer
    // wanted: the stream counts on it to know when a piece of its work is complete.
    QHash<qsizetype, Request> unanswered;
    QHash<qsizetype, int> tries;
    std::deque<qsizetype> queue; // handed out by the stream, not yet sent to a worker
    qsizetype nextIndex = 0;
    bool dry = false; // the stream had nothing more since the last result
    bool cancelled = false;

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
    const auto startReplacement = [&] {
        if (!waits) {
            while (startsLeft-- > 0) {
                if (startWorker())
                    return true;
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
            if (std::unique_ptr<HighlightWorkerProcess> worker =
                    HighlightWorkerProcess::spawn(m_options.nodePath, m_options.scriptPath)) {
                m_workers.push_back(std::move(worker));
                return true;
            }
            ++failures;
        }
    };

    std::erase_if(m_workers, [](const std::unique_ptr<HighlightWorkerProcess> &worker) {
        return !worker->checkAlive();
    });
    if (m_workers.empty() && !startReplacement()) {
        failEverything();
        return;
    }
    // Extra workers start in the background and take requests once they are ready. They start
    // after the first answer: starting one costs more than the stream's first, most wanted texts.
    bool spreadDue = stream.expectedCharacters() >= parallelBatchBytes;
    const auto spread = [&] {
        spreadDue = false;
        while (int(m_workers.size()) < m_options.maxWorkers) {
            std::unique_ptr<HighlightWorkerProcess> worker =
                HighlightWorkerProcess::spawn(m_options.nodePath, m_options.scriptPath);
            if (!worker)
                break;
            m_workers.push_back(std::move(worker));
        }
    };

    const auto failInFlight = [&](HighlightWorkerProcess &worker) {
        for (const int index : worker.inFlight()) {
            if (++tries[index] >= triesPerRequest) {
                if (!cancelled)
                    stream.lostToWorker(index);
                fail(index);
            } else
                queue.push_front(index);
        }
        worker.inFlight().clear();
        worker.stop();
        ++failures;
    };
    // Each request is given time by its size, counted from when its worker got to it, so that a
    // hung worker is found in seconds while a large text still gets what it needs.
    const auto abandonHungWorkers = [&] {
        for (const auto &worker : m_workers) {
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
            if (worker->frontElapsed() > requestDeadlineMs(characters, detects, m_options.stallTimeoutMs)) {
                // A request that hung a worker is not tried again: it would hang the next one.
                tries[front] = triesPerRequest;
                failInFlight(*worker);
            }
        }
    };
    std::vector<pollfd> fds;
    std::vector<HighlightWorkerProcess *> owners;
    for (;;) {
        cancelled = cancelled || !stream.isWanted();
        std::erase_if(m_workers, [](const std::unique_ptr<HighlightWorkerProcess> &worker) {
            return !worker->isAlive();
        });
        int capacity = 0;
        for (const auto &worker : m_workers) {
            if (worker->isReady())
                capacity += std::max(0, requestsInFlightPerWorker - int(worker->inFlight().size()));
        }
        // Ask the stream only for what the workers can take now, so that it decides as late as
        // possible; answers it already had cost no worker.
        while (!cancelled && !dry && qsizetype(queue.size()) < std::max(capacity, 1)) {
            std::optional<Request> request = stream.next();
            if (!request) {
                dry = true;
                break;
            }
            const qsizetype index = nextIndex++;
            if (std::optional<StyledText> cached = cachedResult(*request)) {
                stream.take(index, std::move(cached));
                cancelled = !stream.isWanted();
                continue;
            }
            unanswered.insert(index, std::move(*request));
            queue.push_back(index);
        }
        if (cancelled) {
            queue.clear();
        }
        for (const auto &worker : m_workers) {
            while (worker->isReady() && !queue.empty()
                   && int(worker->inFlight().size()) < requestsInFlightPerWorker) {
                const qsizetype index = queue.front();
                queue.pop_front();
                worker->enqueue(int(index),
                                requestFrame(int(index), unanswered.value(index), m_ignoreIllegals));
            }
        }
        const bool anyInFlight = std::any_of(m_workers.begin(), m_workers.end(),
                                             [](const auto &worker) { return !worker->inFlight().empty(); });
        if (!anyInFlight && queue.empty() && (cancelled || dry))
            break;
        const bool anyReady = std::any_of(m_workers.begin(), m_workers.end(),
                                          [](const auto &worker) { return worker->isReady(); });
        if (!anyReady && m_workers.empty()) {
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
        for (const auto &worker : m_workers) {
            fds.push_back(pollfd{worker->readFd(), POLLIN, 0});
            owners.push_back(worker.get());
            if (worker->wantsWrite()) {
                fds.push_back(pollfd{worker->writeFd(), POLLOUT, 0});
                owners.push_back(worker.get());
            }
        }
        const int n =
            ::poll(fds.data(), nfds_t(fds.size()), std::clamp(m_options.stallTimeoutMs / 4, 10, 250));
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
                if (header.value("id").toInt(-1) != index) {
                    // Out of step with the worker: nothing it says can be trusted any more.
                    worker->inFlight().push_front(index);
                    failInFlight(*worker);
                    break;
                }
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
                setHeldUp(false);
                if (!cancelled) {
                    stream.take(index, std::move(result));
                    dry = false;
                }
                if (spreadDue)
                    spread();
            }
            if (!open && worker->isAlive())
                failInFlight(*worker);
            else if (!worker->isAlive() && !worker->isReady())
                ++failures; // it said that highlight.js cannot be loaded
        }
    }
    std::erase_if(m_workers,
                  [](const std::unique_ptr<HighlightWorkerProcess> &worker) { return !worker->isAlive(); });
}
