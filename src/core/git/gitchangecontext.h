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
    QString ref;    // the revision for `since`, the commit for `commit`, the number for `round`
    QString base{}; // `branch` and `round`: the revision the user chose to compare with; empty: discovered

    static GitDiffScope since(const QString &ref) { return {Kind::since, ref, {}}; }
    static GitDiffScope commit(const QString &sha) { return {Kind::commit, sha, {}}; }
    static GitDiffScope branch(const QString &base = {}) { return {Kind::branch, {}, base}; }
    static GitDiffScope round(int number, const QString &base = {})
    {
        return {Kind::round, QString::number(number), base};
    }

    /// The round's number; 0 for other scopes.
    int roundNumber() const { return kind == Kind::round ? ref.toInt() : 0; }
    /// Git loads the branch's change set for the branch scope and for a round's.
    bool comparesBranch() const { return kind == Kind::branch || kind == Kind::round; }

    /// "branch", "commit({sha})", "since({revision})" or "round({number})": differs for every
    /// scope, and is stored in view-state keys, so it must never change. A branch's chosen base is
    /// not part of it: what was collapsed and reviewed belongs to the branch, whatever it is
    /// compared with (a changed patch shows as changed since reviewed).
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
        return kind == other.kind && ref == other.ref && base == other.base;
    }
};

inline size_t qHash(const GitDiffScope &scope, size_t seed = 0)
{
    return qHashMulti(seed, int(scope.kind),
                      scope.kind == GitDiffScope::Kind::branch ? scope.base : scope.ref);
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

/// A branch or tag a branch review may be compared with: a row of the base picker.
struct GitRefSummary {
    enum class Kind { localBranch, remoteBranch, tag };

    QString name; // the short name git gives it, unambiguous ("main", "origin/main", "v1.2")
    Kind kind = Kind::localBranch;
    QDateTime date{}; // the commit's date (a tag's own date for an annotated tag); invalid if unknown

    bool operator==(const GitRefSummary &) const = default;
};

/// What a branch review's base is and how it was found, so that the window and the tool can say
/// what is compared, and why nothing is.
struct GitBaseFinding {
    bool chosen = false;                  // the user named the base; otherwise it was discovered
    std::optional<QString> originHead{};  // what origin/HEAD points at ("origin/main"), when it does
    std::optional<QString> mergeBase{};   // the full hash of the commit the branch left the base at
    QString mergeBaseShortSHA{};          // the same, abbreviated as git abbreviates it
    bool containsHead = false;            // the base has every commit of HEAD: none to compare
    std::optional<QString> alternative{}; // a discovered base that contains HEAD: the next candidate
                                          // that does not, when there is one
    bool otherCandidateKnown = false;     // ditto: a later candidate shares history with HEAD at all

    bool operator==(const GitBaseFinding &) const = default;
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
    GitBaseFinding baseFinding{};     // scope `branch` with a base; empty otherwise
    /// The patches are made ignoring whitespace (`git diff -w`); set by whoever asks for the
    /// review, never by the load, so that a refresh keeps what the reader chose.
    bool ignoresWhitespace = false;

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
