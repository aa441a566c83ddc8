#pragma once

#include "foundation/sizelimits.h"
#include "gitchangecontext.h"
#include "gitchangeset.h"
#include "gitentryloader.h"

#include <QHash>

/// Loads the files of a review with a handful of processes: the patches of all tracked files from
/// one `git diff`, split per file; those of untracked files mostly from their bytes (GitUntrackedPatches);
/// the stored old and new texts from one `git cat-file --batch`. The results are the ones each
/// file's own commands give; a file for which the batch cannot show that falls back to its own
/// commands, on a pool.
class GitBatchedEntryLoader : public GitEntryLoader {
public:
    /// `diffBase` is what `resolvedDiffBase` gave for the context; workers below 1 mean the default.
    /// Up to `readAheadBytes` of the stored texts are read while the tracked files' diff runs.
    GitBatchedEntryLoader(GitChangeContext context, std::optional<QString> diffBase, int workers = 0,
                          qint64 readAheadBytes = SizeLimits::objectReadAhead);

    QList<GitDiffLoadResult> loadPatches(const QList<GitChangedFile> &files) override;
    QList<Texts> loadTexts(const QList<GitChangedFile> &files) override;
    /// Asks git only about the files whose attributes the patches' load did not read.
    QSet<QByteArray> generatedPaths(const QList<GitChangedFile> &files,
                                    const QString &repositoryRoot) override;

    /// How many patches and texts of the loads so far came from a file's own command (tests).
    int ownCommandCount() const { return m_ownCommands; }
    /// How many stored texts the last loadPatches read ahead (tests).
    qsizetype readAheadCount() const { return m_readAhead.size(); }

private:
    /// Where a text comes from: nowhere, a stored object, the work tree, the file's own command,
    /// or the work-tree bytes its patch was made from.
    struct TextSource {
        enum class Kind { none, object, workTree, ownCommand, read };
        Kind kind = Kind::ownCommand;
        QByteArray objectId;
        GitChangeSet::WorkTreeEntry entry; // Kind::read
    };
    struct Sources {
        TextSource oldText;
        TextSource newText;
    };

    void loadTrackedPatches(const QList<GitChangedFile> &files, const QList<qsizetype> &indexes,
                            QList<std::optional<GitDiffLoadResult>> &results);

    GitChangeContext m_context;
    std::optional<QString> m_diffBase;
    int m_workers = 2;
    qint64 m_readAheadBytes = 0;
    int m_ownCommands = 0;
    // Texts of stored objects by id, read while the diff ran; loadTexts takes what it needs.
    QHash<QByteArray, std::optional<QString>> m_readAhead;
    QHash<QByteArray, Sources> m_sources; // by repository path bytes, for the files the batch loaded
    QHash<QByteArray, bool> m_generated;  // by repository path bytes: what untracked files' attributes said
};
