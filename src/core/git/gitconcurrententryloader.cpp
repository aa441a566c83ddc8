#include "gitconcurrententryloader.h"

#include "gitchangeset.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Runs job(0) … job(count − 1) on `workers` threads (the caller is one of them) and
// returns the results by index. A private pool, so that a caller that is itself a
// pool task cannot starve it.
template <typename Result, typename Job>
QList<Result> runIndexed(qsizetype count, int workers, const Job &job)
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

} // namespace

GitConcurrentEntryLoader::GitConcurrentEntryLoader(GitChangeContext context, std::optional<QString> diffBase,
                                                   int workers)
    : m_context(std::move(context))
    , m_diffBase(std::move(diffBase))
    , m_workers(workers > 0 ? workers : defaultWorkerCount())
{
}

int GitConcurrentEntryLoader::defaultWorkerCount()
{
    return std::max(2, QThread::idealThreadCount());
}

QList<GitDiffLoadResult> GitConcurrentEntryLoader::loadPatches(const QList<GitChangedFile> &files)
{
    return runIndexed<GitDiffLoadResult>(files.size(), m_workers, [&](qsizetype index) {
        return GitChangeSet::loadDiff(files.at(index), m_context, m_diffBase);
    });
}

QList<GitEntryLoader::Texts> GitConcurrentEntryLoader::loadTexts(const QList<GitChangedFile> &files)
{
    return runIndexed<Texts>(files.size(), m_workers, [&](qsizetype index) {
        const GitChangedFile &file = files.at(index);
        return Texts{GitChangeSet::baseFileText(file, m_diffBase, m_context),
                     GitChangeSet::newFileText(file, m_context)};
    });
}
