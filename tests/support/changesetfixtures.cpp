/*
 * Builds change-set values for tests from plain arguments, or loads them from a folder through
 * GitChangeSet::load. An entry wraps what changedFile() makes, and withNewText() changes its own
 * copy, so one base entry can serve for several variants.
 */
#include "changesetfixtures.h"

#include "git/gitchangeset.h"

namespace ChangeSetFixtures {

GitChangedFile changedFile(const QString &path, GitFileStatus status, std::optional<QString> oldPath)
{
    return GitChangedFile{path, path, QStringLiteral("/repo/") + path, std::move(oldPath), status};
}

ChangeSetDocument::Entry entry(const QString &path, const QString &body, bool isPlaceholder,
                               GitFileStatus status)
{
    return ChangeSetDocument::Entry{changedFile(path, status), body, isPlaceholder, std::nullopt,
                                    std::nullopt};
}

ChangeSetDocument::Entry withNewText(ChangeSetDocument::Entry entry, const QString &newText)
{
    entry.newText = newText;
    return entry;
}

QHash<QString, QString> hashOf(const QString &pairs)
{
    QHash<QString, QString> result;
    // Empty parts are skipped, so an empty string gives an empty hash. Only the first "=" splits a
    // pair: "a=1=2" maps a to "1=2". A repeated key keeps its last value.
    for (const QString &pair : pairs.split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return result;
}

GitChangeContext loadContext(const QString &folder, const GitDiffScope &scope)
{
    const GitChangeLoadResult result = GitChangeSet::load(folder, scope);
    if (!result.isRepository())
        qWarning("not a repository: %s", qPrintable(result.notRepositoryMessage));
    return result.repository.value_or(GitChangeContext{});
}

} // namespace ChangeSetFixtures
