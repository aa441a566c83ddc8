#pragma once

#include "gitchangecontext.h"
#include "gitentryloader.h"

/// Loads each file with its own `git` processes, several files at a time on a bounded pool.
class GitConcurrentEntryLoader : public GitEntryLoader {
public:
    /// `diffBase` is what `resolvedDiffBase` gave for the context; workers below 1 mean the default.
    GitConcurrentEntryLoader(GitChangeContext context, std::optional<QString> diffBase, int workers = 0);

    /// As many workers as cores, and at least two: the work is mostly waiting for processes.
    static int defaultWorkerCount();

    QList<GitDiffLoadResult> loadPatches(const QList<GitChangedFile> &files) override;
    QList<Texts> loadTexts(const QList<GitChangedFile> &files) override;

private:
    GitChangeContext m_context;
    std::optional<QString> m_diffBase;
    int m_workers = 2;
};
