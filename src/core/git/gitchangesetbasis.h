#pragma once

#include "gitchangeset.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace GitChangeSet {

/// A loaded change set with what it was made of, so that a later load can read again only what
/// may have changed.
struct LoadBasis {
    GitDiffScope scope;         // as asked
    QByteArray repositoryStamp; // GitRepositoryStamp::take, before the load
    GitChangeContext context;   // what the load gave
    std::optional<QString> openedPrefix;
    QList<RawGitChange> committedChanges; // the commits' part, before the work tree's status

    bool operator==(const LoadBasis &) const = default;
};

/// The outcome of `loadFollowing`.
struct FollowingLoad {
    GitChangeLoadResult result;
    std::optional<LoadBasis> basis; // absent outside a repository, or where no stamp can be taken
    bool workTreeOnly = false;      // the commits' part was kept; only the status was read again
};

/// Loads the change set of the opened folder for the scope, as `load` does. When `previous` was
/// loaded for the same folder and scope and the repository's stamp is still the same (HEAD, refs
/// and configuration unchanged), the commits' part is kept and only the work tree's status is
/// read again: one `git status` instead of a dozen runs. Takes the basis for the next load.
FollowingLoad loadFollowing(const QString &folder, const GitDiffScope &scope,
                            const std::optional<LoadBasis> &previous);

} // namespace GitChangeSet
