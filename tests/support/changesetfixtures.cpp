/*
 * Builds change-set values for tests in memory, the document entry on top of the changed file, or
 * gets them by running the real loader on a folder.
 */
#include "changesetfixtures.h"

#include "git/gitchangeset.h"

namespace ChangeSetFixtures {

GitChangedFile changedFile(const QString &path, GitFileStatus status, std::optional<QString> oldPath)
{
    // The path fills both leading fields, and "a.txt" gives "/repo/a.txt" as the third; nothing is
    // created on disk.
    return GitChangedFile{path, path, QStringLiteral("/repo/") + path, std::move(oldPath), status};
}

ChangeSetDocument::Entry entry(const QString &path, const QString &body, bool isPlaceholder,
                               GitFileStatus status)
{
    return ChangeSetDocument::Entry{changedFile(path, status), body, isPlaceholder, std::nullopt,
                                    std::nullopt};
}

GitChangeContext loadContext(const QString &folder, const GitDiffScope &scope)
{
    const GitChangeLoadResult result = GitChangeSet::load(folder, scope);
    if (!result.isRepository())
        qWarning("not a repository: %s", qPrintable(result.notRepositoryMessage));
    return result.repository.value_or(GitChangeContext{});
}

} // namespace ChangeSetFixtures
