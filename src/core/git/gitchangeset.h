#pragma once

#include "documents/changesetdocument.h"
#include "gitchangecontext.h"
#include "gitfilediff.h"

class GitEntryLoader;

#include <QByteArray>
#include <QSet>
#include <QStringList>

/// Everything the application learns about a repository, by running `git`.
/// Stateless; every operation is synchronous and may run on any thread (never the main one).
namespace GitChangeSet {

/// Outcome of one finished `git` run.
struct GitCommandResult {
    int exitCode = 0;
    QByteArray stdout_;
    QByteArray stderr_;
};

inline constexpr int maxListedCommits = 200;
inline constexpr qint64 maxPatchSize = 5'242'880;
inline constexpr qint64 maxHighlightableFileSize = 1'500'000;
inline const QString emptyTreeHash = QStringLiteral("4b825dc642cb6eb9a060e54bf8d69288fbee4904");

// Runner and queries.

/// Runs `git -C directory arguments…`; absent when the process could not be started.
std::optional<GitCommandResult> runGit(const QStringList &arguments, const QString &directory);
/// Trimmed standard output of a successful run whose output is UTF-8.
std::optional<QString> optionalOutput(const QStringList &arguments, const QString &directory);
/// The work-tree root containing the folder, standardised with symbolic links resolved.
std::optional<QString> repositoryRoot(const QString &folder);
/// The branch name, "Detached {sha}" or "Unborn branch".
QString currentBranch(const QString &repositoryRoot);
/// True when the name resolves to a commit.
bool refExists(const QString &ref, const QString &repositoryRoot);
/// The path of `url` below `repositoryRoot` ("" for the root itself), or absent.
std::optional<QString> repositoryRelativePath(const QString &url, const QString &repositoryRoot);
/// The revision per-file diffs of the context are taken against.
std::optional<QString> resolvedDiffBase(const GitChangeContext &context);

// Change sets.

/// Loads the change set of the opened folder for the scope.
GitChangeLoadResult load(const QString &folder, const GitDiffScope &scope);
/// The commits of the branch since its base, newest first; empty on any failure.
QList<GitCommitSummary> listCommits(const QString &folder);

// Per-file diffs.

/// The patch of one file against the diff base (HEAD when absent), within `maxPatchSize`.
GitDiffLoadResult loadDiff(const GitChangedFile &file, const GitChangeContext &context,
                           const std::optional<QString> &diffBase);
/// The same, against `resolvedDiffBase(context)`.
GitDiffLoadResult loadDiff(const GitChangedFile &file, const GitChangeContext &context);
/// Finds the file by its location in the change set first.
GitDiffLoadResult loadDiff(const QString &url, const GitChangeContext &context);
/// One entry per file of the context, in order, within the patch limits.
QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context);
/// The same, with the per-file work done by the given loader.
QList<ChangeSetDocument::Entry> loadDocumentEntries(const GitChangeContext &context, GitEntryLoader &loader);
/// The plain change-set document of the context.
ChangeSetDocument loadDocument(const GitChangeContext &context, const QSet<QString> &collapsedPaths);

/// The complete text of the file at the diff base; absent for untracked files, binaries and failures.
std::optional<QString> baseFileText(const GitChangedFile &file, const std::optional<QString> &diffBase,
                                    const GitChangeContext &context);
/// The complete text of the file in the compared state; absent for deleted files, binaries and failures.
std::optional<QString> newFileText(const GitChangedFile &file, const GitChangeContext &context);
/// The text test for `git show` output: small enough, no zero byte, and UTF-8 when short.
bool isAcceptableShowOutput(const QByteArray &bytes);

// Parsing of Git's machine-readable output; exposed for tests.

/// One parsed line of Git output, before it is related to the opened folder.
struct RawGitChange {
    QString repositoryPath;
    std::optional<QString> oldRepositoryPath;
    GitFileStatus status;

    bool operator==(const RawGitChange &) const = default;
};

/// Changes from `diff --name-status -M -z`.
QList<RawGitChange> parseNameStatus(const QByteArray &output);
/// Changes from `status --porcelain=v1 -z`.
QList<RawGitChange> parsePorcelainStatus(const QByteArray &output);
/// Status of a name-status code ("M", "R100", …).
GitFileStatus statusFromNameStatusCode(const QString &code);
/// Status of a porcelain pair ("??", " M", "UU", …).
GitFileStatus statusFromPorcelainPair(const QString &pair);
/// The base the branch is compared with: the first candidate that is a commit sharing history with HEAD.
std::optional<QString> discoverBase(const QString &repositoryRoot, const std::optional<QString> &upstream);

/// How many `git` processes this process has started so far (for benchmarks).
quint64 startedProcessCount();

} // namespace GitChangeSet
