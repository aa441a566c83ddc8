#pragma once

// The threads core makes for itself. Core's work is blocking: a load, a refresh or a patch read
// returns its result to whoever called it, the window's pool thread or the command-line tool's
// main thread, and splits its work over threads it starts here and joins before returning. It
// never hands work to the application's pool (a pool task that waits for tasks of its own pool
// can starve it, and the tool has no event loop to come back to), so none of it outlives the
// call that started it. Three threads live longer, each saying why where it is made: the one
// that starts every child process (process/childprocess.cpp), a TypeScript service's reader
// (navigation/tsserver.cpp) and the memory release's SerialQueue (foundation/memoryrelease.cpp).

#include <QList>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

/// Runs job(0) … job(count − 1) on `workers` threads (the caller is one of them) and returns the
/// results by index. A private pool, so that a caller that is itself a pool task cannot starve it.
template <typename Result, typename Job>
QList<Result> runIndexedJobs(qsizetype count, int workers, const Job &job)
{
    std::vector<Result> results(size_t(std::max<qsizetype>(count, 0)));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype index = next.fetch_add(1); index < count; index = next.fetch_add(1))
            results[size_t(index)] = job(index);
    };
    const int threads = int(std::min<qsizetype>(workers, count));
    if (threads > 1) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads - 1);
        for (int thread = 1; thread < threads; ++thread)
            pool.start(work);
        work();
        pool.waitForDone();
    } else {
        work();
    }
    return QList<Result>(std::make_move_iterator(results.begin()), std::make_move_iterator(results.end()));
}

/// Runs `work` on a thread of its own while the caller goes on with something else, and joins it
/// before the caller's scope ends: get() waits and hands over the result, or throws what the work
/// threw; the destructor waits when the caller returns early or throws before asking. So the work
/// may read the caller's locals by reference. The thread is new and ends with the work, so the
/// work may lower its own priority (ThreadPriority::lowerCurrent) without slowing anyone else.
template <typename Result> class ParallelTask {
public:
    template <typename Work>
    explicit ParallelTask(Work work)
        : m_thread([this, work = std::move(work)]() mutable {
            try {
                m_result.emplace(work());
            } catch (...) {
                m_error = std::current_exception();
            }
        })
    {
    }
    ParallelTask(const ParallelTask &) = delete;
    ParallelTask &operator=(const ParallelTask &) = delete;
    ~ParallelTask() { join(); }

    /// Waits for the work and hands over its result, or rethrows what it threw. Once only.
    Result get()
    {
        join();
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return std::move(*m_result);
    }

private:
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::optional<Result> m_result;
    std::exception_ptr m_error;
    std::thread m_thread; // declared last: the work starts once the rest is there to be written
};

template <typename Work> ParallelTask(Work) -> ParallelTask<std::decay_t<std::invoke_result_t<Work &>>>;
