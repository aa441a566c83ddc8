#pragma once

#include "foundation/sizelimits.h"
#include "gitchangecontext.h"
#include "gitfilediff.h"
#include "process/processrunner.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

/// Everything the application learns about a repository, by running `git`.
/// Stateless; every operation is synchronous and may run on any thread (never the main one).
namespace GitChangeSet {

/// Outcome of one finished `git` run.
struct GitCommandResult {
    int exitCode = 0; // 128 + the signal when a signal ended it
    QByteArray stdout_;
    QByteArray stderr_;
    int signal = 0;        // the signal that ended it, or 0
    qint64 stdoutSize = 0; // every byte written to standard output, also those not kept
};

/// The commit picker lists at most this many of the branch's commits, newest first: enough for
/// any branch under review, and still quick to list and to filter.
inline constexpr int maxListedCommits = 10'000;
inline constexpr qint64 maxPatchSize = SizeLimits::patch;
inline constexpr qint64 maxHighlightableFileSize = SizeLimits::highlightableText;
inline const QString emptyTreeHash = QStringLiteral("4b825dc642cb6eb9a060e54bf8d69288fbee4904");

// Runner and queries.

/// Runs `git -C directory arguments…`; absent when the process could not be started.
///
/// Git only reads here, so the repository's configuration may not make it run anything of the
/// repository's: no file-system monitor, no hooks, and no optional locks (which also keeps the
/// index free for the user's own git commands). Standard input is /dev/null.
std::optional<GitCommandResult> runGit(const QStringList &arguments, const QString &directory);
/// The same with arguments as bytes (file names that are not UTF-8), input, output limits and
/// extra environment variables.
std::optional<GitCommandResult>
runGitBytes(const QList<QByteArray> &arguments, const QString &directory,
            const ProcessRunner::Options &options = {},
            const QList<std::pair<QByteArray, std::optional<QByteArray>>> &environment = {});
/// Trimmed standard output of a successful run whose output is UTF-8.
std::optional<QString> optionalOutput(const QStringList &arguments, const QString &directory);
/// The work-tree root containing the folder, standardised with symbolic links resolved.
std::optional<QString> repositoryRoot(const QString &folder);
/// The repository that holds a folder, as far as git will say.
struct RepositoryLookup {
    std::optional<QString> root; // as `repositoryRoot` gives it
    QString refusal;             // without a root: why git refuses the repository there, or empty
};
RepositoryLookup lookUpRepository(const QString &folder);
/// The message for a repository git refuses to read because another user owns it, from what git
/// wrote; absent when that is not why it failed.
std::optional<QString> ownershipRefusal(const QByteArray &gitError, const QString &folder);
/// The branch name (during a rebase, the branch being rebased), "Detached {sha}" or "Unborn branch".
QString currentBranch(const QString &repositoryRoot);
/// "rebasing" or "merging" while git is in the middle of one, else absent.
std::optional<QString> operationInProgress(const QString &repositoryRoot);
/// The branch as shown: its name, followed by the operation in progress ("main (rebasing)").
QString branchLabel(const GitChangeContext &context);
/// True when the name resolves to a commit.
bool refExists(const QString &ref, const QString &repositoryRoot);
/// The path of `url` below `repositoryRoot` ("" for the root itself), or absent.
std::optional<QString> repositoryRelativePath(const QString &url, const QString &repositoryRoot);
/// The revision per-file diffs of the context are taken against: the merge base of the branch,
/// the resolved commit of `since`, the parent of `commit`; for a branch without a base, none,
/// or the empty tree while HEAD has no commit yet.
std::optional<QString> resolvedDiffBase(const GitChangeContext &context);

// Change sets.

/// Loads the change set of the opened folder for the scope.
GitChangeLoadResult load(const QString &folder, const GitDiffScope &scope);
/// The commits of the branch since its base (the chosen one when given, else the discovered
/// one), newest first; empty on any failure.
QList<GitCommitSummary> listCommits(const QString &folder, const QString &chosenBase = {});
/// The most refs the base picker lists.
inline constexpr int maxListedRefs = 5'000;
/// The local branches, remote branches and tags that name commits, newest first (remotes'
/// HEAD links left out); empty on any failure.
QList<GitRefSummary> listBaseRefs(const QString &folder);
/// What the change set compares, as one line: "feature ← main · merge base 1a2b3c4" for a
/// branch, "feature ← HEAD~2" for a revision, "feature · 1a2b3c4  Subject" for a commit, and
/// for a branch without a base that only its uncommitted changes are shown.
QString comparisonText(const GitChangeContext &context);

// Per-file diffs.

/// The patch of one file against the diff base (HEAD when absent), within `patchLimit` bytes.
GitDiffLoadResult loadDiff(const GitChangedFile &file, const GitChangeContext &context,
                           const std::optional<QString> &diffBase, qint64 patchLimit = maxPatchSize);
/// The same, against `resolvedDiffBase(context)`.
GitDiffLoadResult loadDiff(const GitChangedFile &file, const GitChangeContext &context);
/// Finds the file by its location in the change set first.
GitDiffLoadResult loadDiff(const QString &url, const GitChangeContext &context);

/// The complete text of the file at the diff base; absent for untracked files, binaries and failures.
std::optional<QString> baseFileText(const GitChangedFile &file, const std::optional<QString> &diffBase,
                                    const GitChangeContext &context);
/// The complete text of the file in the compared state; absent for deleted files, binaries and failures.
std::optional<QString> newFileText(const GitChangedFile &file, const GitChangeContext &context);
/// The text test for a stored text: small enough, no zero byte, and UTF-8 when short.
bool isAcceptableShowOutput(const QByteArray &bytes);
/// A file of the work tree as Git records it: a regular file's bytes, or a symbolic link's target.
struct WorkTreeEntry {
    enum class Kind { none, file, executableFile, symbolicLink };
    Kind kind = Kind::none; // none: missing, special, unreadable, or over the text limit
    QByteArray bytes;
};
/// Reads the file without following a link and without reading a special file.
WorkTreeEntry readWorkTreeEntry(const GitChangedFile &file, const GitChangeContext &context);
/// The text of the file in the work tree: a symbolic link's text is its target, as Git stores it;
/// links are not followed, and special files are never read.
std::optional<QString> workTreeText(const GitChangedFile &file, const GitChangeContext &context);
/// The text of an entry already read.
std::optional<QString> workTreeText(const WorkTreeEntry &entry);
/// "diff", the patch options of every tracked file's diff (ignoring whitespace when the context
/// does), the extra options, and the revisions
/// compared (the diff base or HEAD, then the commit of a commit scope); the paths come after.
QList<QByteArray> trackedDiffArguments(const GitChangeContext &context,
                                       const std::optional<QString> &diffBase,
                                       const QList<QByteArray> &extraOptions = {});
/// The paths a file's own diff names: its path, and the former one of a rename or copy.
QList<QByteArray> diffPaths(const GitChangedFile &file);
/// The path as a pathspec that matches only itself.
QByteArray literalPathspec(const QByteArray &path);
/// Turns the output of one file's diff into its result, as `loadDiff` does.
GitDiffLoadResult diffResult(const GitChangedFile &file, const GitCommandResult &result, bool exitOneAccepted,
                             qint64 patchLimit = maxPatchSize);

// Facts about files beyond their patches.

/// The repository paths (as bytes) of the files whose attributes mark them generated:
/// `linguist-generated` set or true, or `diff` unset. One `git check-attr` for all the files.
QSet<QByteArray> generatedPaths(const QList<GitChangedFile> &files, const QString &repositoryRoot);
/// The sizes of stored blobs named "{revision}:{path}", from one `git cat-file --batch-check`, in
/// the order given; absent where the name is no blob (or holds a line break).
QList<std::optional<qint64>> storedSizes(const QList<QByteArray> &objectNames, const QString &repositoryRoot);
/// The contents of stored blobs named "{revision}:{path}" of at most `maxSize` bytes each and
/// `maxTotal` together (in the order given), from one `git cat-file --batch`; absent where the
/// name is no such blob or the blob is over a limit.
QList<std::optional<QByteArray>> storedBlobs(const QList<QByteArray> &objectNames,
                                             const QString &repositoryRoot, qint64 maxSize, qint64 maxTotal);
/// The size of the file in the work tree when it is a regular file; links are not followed.
std::optional<qint64> workTreeFileSize(const GitChangedFile &file, const GitChangeContext &context);

// Parsing of Git's machine-readable output; exposed for tests.

/// One parsed line of Git output, before it is related to the opened folder.
struct RawGitChange {
    QString repositoryPath;
    std::optional<QString> oldRepositoryPath;
    GitFileStatus status;
    GitChangeMarks marks{}; // the status pair's; none from a name-status

    bool operator==(const RawGitChange &) const = default;
};

/// Changes from `diff --name-status -M -z`.
QList<RawGitChange> parseNameStatus(const QByteArray &output);
/// Changes from `status --porcelain=v1 -z`.
QList<RawGitChange> parsePorcelainStatus(const QByteArray &output);
/// Commits from `log -z` with the format %H, %h, %at, %an, %ae, %s separated by NUL; a record
/// whose first field is not a full hash is skipped.
QList<GitCommitSummary> parseCommitLog(const QByteArray &output);
/// Refs from `for-each-ref` with the format %(refname), %(refname:short), %(creatordate:unix),
/// %(objecttype), %(*objecttype), %(symref) separated by NUL, one per line; symbolic refs and
/// refs to anything but a commit are left out.
QList<GitRefSummary> parseRefList(const QByteArray &output);
/// Status of a name-status code ("M", "R100", …).
GitFileStatus statusFromNameStatusCode(const QString &code);
/// Status of a porcelain pair ("??", " M", "UU", …).
GitFileStatus statusFromPorcelainPair(const QString &pair);
/// The base the branch is compared with: the first candidate that is a commit sharing history with HEAD.
std::optional<QString> discoverBase(const QString &repositoryRoot, const std::optional<QString> &upstream);

/// The commit a revision names, as a full hash; absent when it names none. The revision is never
/// read as an option.
std::optional<QString> resolveCommit(const QString &revision, const QString &repositoryRoot);

/// How many `git` processes this process has started so far (for benchmarks).
quint64 startedProcessCount();

} // namespace GitChangeSet
