#pragma once

#include "highlighting/highlighterreply.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

class ChildProcess;

/// How a highlighter worker is started: the `node` executable, the worker script, the code
/// cache file the worker keeps highlight.js's compiled code in (empty: none) and how much lower
/// than the application it runs.
struct HighlightWorkerLaunch {
    QString nodePath;
    QString scriptPath;
    QString codeCachePath;
    /// The window's thread must get a core as soon as it needs one, even while every worker is
    /// busy styling a large review.
    int niceness = 10;
    bool operator==(const HighlightWorkerLaunch &) const = default;
};

/// One running `node` worker: its pipes, what is still to be written, what was read and not yet
/// taken, and the requests it is answering, in order. One thread at a time uses it.
class HighlightWorkerProcess {
public:
    using Message = HighlighterReply::Message;

    /// Null when the process cannot be started.
    static std::unique_ptr<HighlightWorkerProcess> spawn(const HighlightWorkerLaunch &launch);
    ~HighlightWorkerProcess();

    qint64 pid() const;
    /// Started with a code cache file.
    bool usedCodeCache() const { return m_usedCodeCache; }
    bool isAlive() const { return m_alive; }
    bool isReady() const { return m_ready; }
    int writeFd() const;
    int readFd() const;
    bool wantsWrite() const { return m_alive && m_writeOffset < m_writeBuffer.size(); }
    /// Between requests: nothing in flight, nothing left to write, nothing read and not taken.
    bool isBetweenRequests() const
    {
        return m_inFlight.empty() && !wantsWrite() && m_readOffset == m_readBuffer.size();
    }
    /// The requests sent and not yet answered, oldest first: their indices, or for a request
    /// whose answer nobody wants any more (staleIndex) a negative number.
    std::deque<int> &inFlight() { return m_inFlight; }
    static int staleIndex(int index) { return -index - 1; }
    /// Marks every request in flight as stale: the worker answers them, and whoever uses it next
    /// skips those answers, instead of this user waiting for them.
    void discardInFlight();
    /// True while a request in flight is still wanted.
    bool hasLiveRequests() const;
    /// Alive with nothing in flight that anyone waits for: another stream may use it.
    bool isReusable() const { return m_alive && !hasLiveRequests(); }
    /// The bytes of the requests in flight.
    qsizetype inFlightBytes() const { return m_inFlightBytes; }
    /// Takes the oldest request in flight: it was answered, and the worker is on the next one.
    int popFront();
    /// Answers to wanted requests since the pool last lent it out.
    int answersSinceLent() const { return m_answersSinceLent; }
    void lent() { m_answersSinceLent = 0; }
    /// How long the worker has been on its oldest request.
    qint64 frontElapsed() const { return m_frontSince.elapsed(); }
    qint64 sinceStart() const { return m_startedAt.elapsed(); }

    void enqueue(int requestIndex, const QByteArray &frame);
    /// Writes what the pipe takes; false when the worker is gone.
    bool writeSome();
    /// Reads what is available; false at the end of the output.
    bool readSome();
    /// The next complete message, if one has arrived; a "ready" line is consumed here.
    std::optional<Message> takeMessage();
    /// Waits up to `timeoutMs` until the worker has said whether highlight.js loaded.
    bool waitUntilReady(int timeoutMs);
    /// Ends the process (it keeps no state worth a graceful exit).
    void stop();
    /// False once the process has exited, even if nothing was written or read since.
    bool checkAlive();

private:
    HighlightWorkerProcess(std::unique_ptr<ChildProcess> child, bool usedCodeCache);

    std::unique_ptr<ChildProcess> m_child;
    bool m_usedCodeCache = false;
    int m_answersSinceLent = 0;
    bool m_alive = true;
    bool m_ready = false;
    QByteArray m_writeBuffer;
    qsizetype m_writeOffset = 0;
    QByteArray m_readBuffer;
    qsizetype m_readOffset = 0;
    std::deque<int> m_inFlight;
    std::deque<qsizetype> m_inFlightSizes; // of the requests enqueued, oldest first
    qsizetype m_inFlightBytes = 0;
    QElapsedTimer m_frontSince;
    QElapsedTimer m_startedAt;
};
