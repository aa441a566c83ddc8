/*
 * Spreads the loading of patches and texts over worker threads, one job per file index, with the
 * jobs sharing the context and diff base read-only.
 */
#include "gitconcurrententryloader.h"

#include "foundation/paralleljobs.h"
#include "gitchangeset.h"

#include <QThread>

GitConcurrentEntryLoader::GitConcurrentEntryLoader(GitChangeContext context, std::optional<QString> diffBase,
                                                   int workers)
    : m_context(std::move(context))
    , m_diffBase(std::move(diffBase))
    , m_workers(workers > 0 ? workers : defaultWorkerCount())
{
}

int GitConcurrentEntryLoader::defaultWorkerCount()
{
    // A single core gives max(2, 1) = 2, so one file can proceed while another waits for git.
    return std::max(2, QThread::idealThreadCount());
}

QList<GitDiffLoadResult> GitConcurrentEntryLoader::loadPatches(const QList<GitChangedFile> &files)
{
    return runIndexedJobs<GitDiffLoadResult>(files.size(), m_workers, [&](qsizetype index) {
        // Passing the stored base spares each file the `resolvedDiffBase` call of the shorter
        // overload; an absent base means HEAD.
        return GitChangeSet::loadDiff(files.at(index), m_context, m_diffBase);
    });
}

QList<GitEntryLoader::Texts> GitConcurrentEntryLoader::loadTexts(const QList<GitChangedFile> &files)
{
    return runIndexedJobs<Texts>(files.size(), m_workers, [&](qsizetype index) {
        const GitChangedFile &file = files.at(index);
        // Either half may be absent alone: an untracked file has no old text, a deleted one no new
        // text.
        return Texts{GitChangeSet::baseFileText(file, m_diffBase, m_context),
                     GitChangeSet::newFileText(file, m_context)};
    });
}
