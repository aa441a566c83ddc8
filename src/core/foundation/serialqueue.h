#pragma once

#include <QString>
#include <QThreadPool>
#include <functional>

/// Runs jobs one at a time on a thread of its own, in the order they were posted, off the thread
/// that posts them: for work whose order matters (two saves of one file must land as they were
/// made) or that should never wait for a shared pool's threads. The thread ends when the queue
/// has been idle a while and comes back with the next job. Anyone may wait for the jobs posted so
/// far, and destroying the queue waits for all of them, so a queue that lives as long as the
/// program finishes its work at exit.
class SerialQueue {
public:
    /// `name` names the thread (debuggers, profilers).
    explicit SerialQueue(const QString &name);
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;
    ~SerialQueue();

    /// Queues the job after every job posted before it; from any thread.
    void post(std::function<void()> job);
    /// Blocks until no job is queued or running, those posted meanwhile included.
    void waitForDone();

private:
    QThreadPool m_pool;
};
