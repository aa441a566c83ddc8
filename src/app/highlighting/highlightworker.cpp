/*
 * Drives one child process over its pipes, waiting on them only in the bounded start-up wait.
 * Requests go into a write buffer and their indices into a queue; the caller polls the
 * descriptors, calls writeSome and readSome, then takeMessage for each complete reply and popFront
 * for the request it answers. Replies are paired with requests by order alone, so nothing may be
 * dropped from the queue while its answer is still to come. A stopped worker cannot be started
 * again.
 */
#include "highlighting/highlightworker.h"

#include "process/childprocess.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <poll.h>

std::unique_ptr<HighlightWorkerProcess> HighlightWorkerProcess::spawn(const HighlightWorkerLaunch &launch)
{
    ProcessCommand invocation;
    invocation.program = QFile::encodeName(launch.nodePath);
    invocation.arguments = {QFile::encodeName(launch.scriptPath)};
    if (!launch.codeCachePath.isEmpty())
        invocation.arguments << QByteArrayLiteral("--code-cache") << QFile::encodeName(launch.codeCachePath);
    invocation.streamInput = true;
    invocation.errorOutput = ProcessCommand::ErrorOutput::discard;
    invocation.lowerPriority = launch.niceness;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(invocation);
    if (!child)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<HighlightWorkerProcess>(
        new HighlightWorkerProcess(std::move(child), !launch.codeCachePath.isEmpty()));
}

HighlightWorkerProcess::HighlightWorkerProcess(std::unique_ptr<ChildProcess> child, bool usedCodeCache)
    : m_child(std::move(child))
    , m_usedCodeCache(usedCodeCache)
{
    m_startedAt.start();
    m_frontSince.start();
}

HighlightWorkerProcess::~HighlightWorkerProcess()
{
    stop();
}

qint64 HighlightWorkerProcess::pid() const
{
    return m_child ? m_child->processId() : 0;
}

int HighlightWorkerProcess::writeFd() const
{
    return m_child ? m_child->inputFd() : -1;
}

int HighlightWorkerProcess::readFd() const
{
    return m_child ? m_child->outputFd() : -1;
}

int HighlightWorkerProcess::popFront()
{
    // The queue must not be empty: front() on an empty deque is undefined.
    const int index = m_inFlight.front();
    m_inFlight.pop_front();
    if (index >= 0)
        ++m_answersSinceLent;
    // stop() clears the sizes but leaves the indices, so the two queues can differ in length.
    if (!m_inFlightSizes.empty()) {
        m_inFlightBytes -= m_inFlightSizes.front();
        m_inFlightSizes.pop_front();
    }
    // The next request's time counts from now, not from when it was sent.
    m_frontSince.start();
    return index;
}

void HighlightWorkerProcess::discardInFlight()
{
    for (int &index : m_inFlight) {
        // Index 4 becomes -5, and 0 becomes -1. Negative entries are skipped because a second pass
        // would turn -5 back into 4.
        if (index >= 0)
            index = staleIndex(index);
    }
}

bool HighlightWorkerProcess::hasLiveRequests() const
{
    return std::any_of(m_inFlight.begin(), m_inFlight.end(), [](int index) { return index >= 0; });
}

void HighlightWorkerProcess::enqueue(int requestIndex, const QByteArray &frame)
{
    if (m_inFlight.empty())
        m_frontSince.start();
    // With everything written the buffer is simply replaced; otherwise the unsent tail must go out
    // before this frame.
    if (m_writeOffset == m_writeBuffer.size()) {
        m_writeBuffer = frame;
        m_writeOffset = 0;
    } else {
        m_writeBuffer.append(frame);
    }
    m_inFlight.push_back(requestIndex);
    m_inFlightSizes.push_back(frame.size());
    m_inFlightBytes += frame.size();
}

bool HighlightWorkerProcess::writeSome()
{
    while (m_child && m_writeOffset < m_writeBuffer.size()) {
        const qsizetype n = m_child->writeSome(m_writeBuffer.constData() + m_writeOffset,
                                               m_writeBuffer.size() - m_writeOffset);
        if (n < 0)
            return false;
        // The pipe takes no more now; the rest stays buffered, and wantsWrite() stays true for it.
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

bool HighlightWorkerProcess::readSome()
{
    if (!m_child)
        return false;
    for (;;) {
        // Compacts only when more than half is consumed, so fewer bytes move than were taken: at
        // offset 700 of 1000, 300 move; at 400 none do.
        if (m_readOffset > 0 && m_readOffset * 2 > m_readBuffer.size()) {
            m_readBuffer.remove(0, m_readOffset);
            m_readOffset = 0;
        }
        // The chunk grows with the backlog, from 64 KiB up to 4 MiB, so a large reply takes fewer
        // reads.
        const qsizetype chunk = std::max<qsizetype>(65536, std::min<qsizetype>(m_readBuffer.size(), 4 << 20));
        switch (m_child->readSome(ChildProcess::Channel::output, m_readBuffer, chunk)) {
        case ChildProcess::ReadStatus::data:
            continue;
        case ChildProcess::ReadStatus::wouldBlock:
            return true;
        // Bytes read before the end stay in the buffer, so takeMessage can still deliver complete
        // replies.
        case ChildProcess::ReadStatus::end:
            return false;
        }
    }
}

std::optional<HighlightWorkerProcess::Message> HighlightWorkerProcess::takeMessage()
{
    for (;;) {
        std::optional<Message> message = HighlighterReply::take(m_readBuffer, m_readOffset);
        if (!message)
            return std::nullopt;
        if (m_readOffset == m_readBuffer.size()) {
            // An idle worker holds no bytes it has answered with.
            m_readBuffer.clear();
            m_readOffset = 0;
        }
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

bool HighlightWorkerProcess::waitUntilReady(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_alive && !m_ready) {
        // Worked out anew each round, so interrupted polls and partial reads do not extend the
        // limit.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            break;
        pollfd fd{readFd(), POLLIN, 0};
        const int n = ::poll(&fd, 1, int(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const bool open = readSome();
        takeMessage(); // consumes the ready line
        if (!open && !m_ready)
            break;
    }
    if (!m_ready)
        stop();
    return m_ready;
}

void HighlightWorkerProcess::stop()
{
    // The child's destructor kills its group and reaps it.
    m_child.reset();
    // m_ready keeps its value: the pool tells by it whether a worker ended before it was ready.
    m_alive = false;
    m_inFlightSizes.clear();
    m_inFlightBytes = 0;
}

bool HighlightWorkerProcess::checkAlive()
{
    if (m_alive && m_child && m_child->pollExit())
        stop();
    return m_alive;
}
