#pragma once

#include <QList>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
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
