#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class SyntaxHighlighter;

/// A code view's serial background queue: one worker thread running jobs one at a time in
/// submission order. It owns the view's highlighter, which only its jobs touch, and the
/// generation of the newest render, which jobs read to skip work a newer render superseded.
///
/// Destroying the queue never waits for a running job: the thread finishes it, drops the rest,
/// releases the highlighter on its own thread and then goes away.
class CodeRenderQueue {
public:
    /// What a running job may use: the queue's highlighter and the newest generation. Both
    /// live with the worker, so a job can use them even after the queue's owner is gone.
    struct Worker {
        std::unique_ptr<SyntaxHighlighter> &highlighter;
        const std::atomic<quint64> &generation;

        /// True while `value` is the newest generation.
        bool isCurrent(quint64 value) const { return generation.load() == value; }
    };
    using Job = std::function<void(Worker &worker)>;

    CodeRenderQueue();
    ~CodeRenderQueue();
    CodeRenderQueue(const CodeRenderQueue &) = delete;
    CodeRenderQueue &operator=(const CodeRenderQueue &) = delete;

    /// Sets the generation of the newest accepted render (main thread).
    void setCurrentGeneration(quint64 generation);
    /// Starts the highlighter now, so that it is ready when the first text comes.
    void startHighlighter();
    /// Runs the job on the worker thread after every job submitted before it.
    void submit(Job job);

    /// Drops a reference on the worker thread, so that a large value is freed there.
    template <typename T> void release(std::shared_ptr<T> value)
    {
        if (value)
            submitUnconditionally([value = std::move(value)]() mutable { value.reset(); });
    }

    /// Waits until every job submitted so far has run (tests and benchmarks).
    void waitForIdle();

private:
    void submitUnconditionally(std::function<void()> work);

    struct State;
    State *m_state; // deleted on the main thread once the worker has finished
};
