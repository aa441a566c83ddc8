#include "commentslocation.h"

#include "foundation/paths.h"
#include "git/gitchangeset.h"
#include "storage/storagekey.h"

CommentsLocation CommentsLocation::current(const QString &folder)
{
    // As GitChangeSet::load does: the repository of the resolved folder (none where git refuses
    // it), and its branch as the review labels it.
    const std::optional<QString> root = GitChangeSet::repositoryRoot(Paths::standardizedResolved(folder));
    return {folder, root ? std::optional<QString>(GitChangeSet::currentBranch(*root)) : std::nullopt};
}

QString CommentsLocation::branchKey() const
{
    return branchName.value_or(QStringLiteral("no-git"));
}

QString CommentsLocation::key() const
{
    return StorageKey::keyText(folder, branchKey());
}

ReviewCommentStore CommentsLocation::store(const std::optional<QString> &storageRoot) const
{
    return ReviewCommentStore(folder, branchKey(), storageRoot);
}
