#pragma once

#include "gitchangeset.h"
#include "gitfilediff.h"

#include <QList>
#include <QSet>
#include <optional>

/// The per-file `git` work of a review document, asked for a batch at a time so that an
/// implementation may run files concurrently or fold several into one command.
class GitEntryLoader {
public:
    /// The complete old and new texts of one file; absent where they cannot be shown.
    struct Texts {
        std::optional<QString> oldText;
        std::optional<QString> newText;

        bool operator==(const Texts &) const = default;
    };

    virtual ~GitEntryLoader() = default;

    /// The patch of every file, in the order given.
    virtual QList<GitDiffLoadResult> loadPatches(const QList<GitChangedFile> &files) = 0;
    /// The old and new texts of every file, in the order given.
    virtual QList<Texts> loadTexts(const QList<GitChangedFile> &files) = 0;
    /// The repository paths of the files whose attributes mark them generated, as
    /// GitChangeSet::generatedPaths tells; a loader may know some from loading their patches.
    virtual QSet<QByteArray> generatedPaths(const QList<GitChangedFile> &files, const QString &repositoryRoot)
    {
        return GitChangeSet::generatedPaths(files, repositoryRoot);
    }
};
