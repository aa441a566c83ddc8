#pragma once

#include "gitchangedfile.h"

#include <QDateTime>
#include <QList>

/// What a change set covers.
struct GitDiffScope {
    /// `round`: the branch's files as Git compares them for `branch`, which the review then shows
    /// from their texts at a review round (the comments handed to a coding agent) to now.
    enum class Kind { since, commit, branch, round };

    Kind kind = Kind::branch;
    QString ref; // the revision for `since`, the commit for `commit`, the number for `round`

    static GitDiffScope since(const QString &ref) { return {Kind::since, ref}; }
    static GitDiffScope commit(const QString &sha) { return {Kind::commit, sha}; }
    static GitDiffScope branch() { return {Kind::branch, {}}; }
    static GitDiffScope round(int number) { return {Kind::round, QString::number(number)}; }

    /// The round's number; 0 for other scopes.
    int roundNumber() const { return kind == Kind::round ? ref.toInt() : 0; }
    /// Git loads the branch's change set for the branch scope and for a round's.
    bool comparesBranch() const { return kind == Kind::branch || kind == Kind::round; }

    /// "branch", "commit({sha})", "since({revision})" or "round({number})": differs for every
    /// scope, and is stored in view-state keys, so it must never change.
    QString text() const
    {
        switch (kind) {
        case Kind::since:
            return QStringLiteral("since(%1)").arg(ref);
        case Kind::commit:
            return QStringLiteral("commit(%1)").arg(ref);
        case Kind::round:
            return QStringLiteral("round(%1)").arg(ref);
        case Kind::branch:
            break;
        }
        return QStringLiteral("branch");
    }

    bool operator==(const GitDiffScope &other) const
    {
        return kind == other.kind && (kind == Kind::branch || ref == other.ref);
    }
};

inline size_t qHash(const GitDiffScope &scope, size_t seed = 0)
{
    return qHashMulti(seed, int(scope.kind),
                      scope.kind == GitDiffScope::Kind::branch ? QString() : scope.ref);
}

/// One row of the commit picker; identity is `sha`.
struct GitCommitSummary {
    QString sha;
    QString shortSHA;
    QString subject;      // the first line of the message, as git joins it
    QString author{};     // the author's name, or their address when the name is empty
    QDateTime authored{}; // the author date; invalid when git gave none it could read

    bool operator==(const GitCommitSummary &) const = default;
};

/// A loaded change set.
struct GitChangeContext {
    QString repositoryRootURL; // standardised, symbolic links resolved
    QString openedRootURL;     // standardised, symbolic links resolved
    QString branchName;
    std::optional<QString> baseRef;
    std::optional<QString> upstreamRef;
    QList<GitChangedFile> files;
    GitDiffScope scope;
    std::optional<QString> commitSummary;
    std::optional<QString> operation; // "rebasing" or "merging" while git is in the middle of one

    bool operator==(const GitChangeContext &) const = default;
};

/// Outcome of a load: a repository's change set, or the user-facing reason there is none.
struct GitChangeLoadResult {
    std::optional<GitChangeContext> repository;
    QString notRepositoryMessage; // meaningful when `repository` is absent

    static GitChangeLoadResult fromRepository(GitChangeContext context) { return {std::move(context), {}}; }
    static GitChangeLoadResult notRepository(const QString &message) { return {std::nullopt, message}; }
    /// The message of a folder that is in no repository: "No Git repository found."
    static QString noRepositoryMessage() { return QStringLiteral("No Git repository found."); }
    bool isRepository() const { return repository.has_value(); }

    bool operator==(const GitChangeLoadResult &) const = default;
};
