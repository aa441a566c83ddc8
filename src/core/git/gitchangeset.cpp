// The runner and the small repository queries everything else is built on.
#include "gitchangeset.h"

#include "foundation/filereading.h"
#include "foundation/paths.h"
#include "foundation/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace GitChangeSet {

namespace {

// Atomic because runs may be made on several threads at once, as when a pool loads many files.
std::atomic<quint64> processCount{0};

// The repository's own git folder (a linked work tree's own one), where git keeps the state of
// an operation in progress.
std::optional<QString> gitDirectory(const QString &repositoryRoot)
{
    const std::optional<QString> directory =
        optionalOutput({QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")}, repositoryRoot);
    return directory && !directory->isEmpty() ? directory : std::nullopt;
}

// A small regular file of the git folder; a link, FIFO or device there is never read.
std::optional<QByteArray> gitStateFile(const QString &gitDirectory, const QString &name)
{
    const FileReading::Result read =
        FileReading::read(QFile::encodeName(gitDirectory + QLatin1Char('/') + name), 4096, false);
    return read.kind == FileReading::Result::Kind::bytes ? std::optional<QByteArray>(read.bytes)
                                                         : std::nullopt;
}

bool gitStateExists(const QString &gitDirectory, const QString &name)
{
    return QFileInfo::exists(gitDirectory + QLatin1Char('/') + name);
}

// The branch a rebase in progress is rebasing, which git records by its full name; HEAD is
// detached until the rebase ends.
std::optional<QString> rebasedBranch(const QString &gitDirectory)
{
    static const QByteArray prefix = "refs/heads/";
    for (const QString &name :
         {QStringLiteral("rebase-merge/head-name"), QStringLiteral("rebase-apply/head-name")}) {
        const std::optional<QByteArray> bytes = gitStateFile(gitDirectory, name);
        if (!bytes)
            continue;
        const QByteArray line = bytes->trimmed();
        if (!line.startsWith(prefix) || line.size() == prefix.size() || line.contains('\n')
            || !Text::isValidUtf8(line))
            continue;
        return QString::fromUtf8(line.mid(prefix.size()));
    }
    return std::nullopt;
}

} // namespace

// Relaxed order is enough: the number is a tally, and no other data is published through it.
quint64 startedProcessCount()
{
    return processCount.load(std::memory_order_relaxed);
}

std::optional<GitCommandResult> runGit(const QStringList &arguments, const QString &directory)
{
    // Every argument is encoded as UTF-8 here, so a file name whose bytes are not UTF-8 has to go
    // to runGitBytes directly.
    QList<QByteArray> bytes;
    bytes.reserve(arguments.size());
    for (const QString &argument : arguments)
        bytes.append(argument.toUtf8());
    return runGitBytes(bytes, directory);
}

std::optional<GitCommandResult>
runGitBytes(const QList<QByteArray> &arguments, const QString &directory,
            const ProcessRunner::Options &options,
            const QList<std::pair<QByteArray, std::optional<QByteArray>>> &environment)
{
    ProcessCommand invocation;
    // Found on the search path, as the user's own shell would find it.
    invocation.program = "/usr/bin/env";
    // Settings given with -c outrank the repository's own and reach the git processes this one
    // starts (submodules included).
    invocation.arguments = {"git",
                            "-c",
                            "core.fsmonitor=false",
                            "-c",
                            "core.hooksPath=/dev/null",
                            "-C",
                            QFile::encodeName(directory)};
    // The caller's list follows the -c settings and -C, so it has to begin with the git
    // subcommand, such as "diff".
    invocation.arguments += arguments;
    // With the prompt variable at 0, git fails instead of waiting for someone to type credentials
    // at a terminal.
    invocation.environment = {{"GIT_OPTIONAL_LOCKS", QByteArray("0")},
                              {"GIT_TERMINAL_PROMPT", QByteArray("0")}};
    invocation.environment += environment;
    invocation.streamInput = !options.input.isEmpty();
    // The program started is env, so a git that is not on the search path comes back as a result
    // with env's exit code 127, not as an absent one.
    const ProcessRunner::Result run = ProcessRunner::run(invocation, options);
    if (!run.started)
        return std::nullopt;
    // Counted after the return above, so an attempt that did not start is left out.
    processCount.fetch_add(1, std::memory_order_relaxed);
    GitCommandResult result;
    result.stdout_ = run.standardOutput;
    result.stderr_ = run.standardError;
    // This can exceed the size of stdout_ when an output limit is set. Callers compare it with
    // their limit to learn that the kept bytes are incomplete.
    result.stdoutSize = run.outputSize;
    // The shell's convention: signal 9 gives exit code 137. The code is never 0 here, so callers
    // that test only for success treat a killed run as failed.
    if (run.exit.kind == ProcessExit::Kind::signalled) {
        result.signal = run.exit.signal;
        result.exitCode = 128 + run.exit.signal;
    } else {
        result.exitCode = run.exit.code;
    }
    return result;
}

std::optional<QString> optionalOutput(const QStringList &arguments, const QString &directory)
{
    const std::optional<GitCommandResult> result = runGit(arguments, directory);
    // No start, a non-zero exit and output that is not UTF-8 all become absent. A successful run
    // that prints nothing gives an empty string instead, so callers test for that as well.
    if (!result || result->exitCode != 0 || !Text::isValidUtf8(result->stdout_))
        return std::nullopt;
    return QString::fromUtf8(result->stdout_).trimmed();
}

std::optional<QString> repositoryRoot(const QString &folder)
{
    return lookUpRepository(folder).root;
}

RepositoryLookup lookUpRepository(const QString &folder)
{
    const std::optional<GitCommandResult> run =
        runGit({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, folder);
    if (!run)
        return {};
    if (run->exitCode != 0)
        return {std::nullopt, ownershipRefusal(run->stderr_, folder).value_or(QString())};
    const QString output = QString::fromUtf8(run->stdout_).trimmed();
    if (output.isEmpty() || !Text::isValidUtf8(run->stdout_))
        return {};
    const QString root = Paths::standardizedResolved(output);
    // A core.worktree setting can put the work tree where git, started there, finds no repository
    // (or another one): every command run in it would fail and the review would be silently empty.
    const QString marker = root + QStringLiteral("/.git");
    if (qEnvironmentVariableIsEmpty("GIT_DIR") && !QFileInfo::exists(marker)
        && !QFileInfo(marker).isSymLink())
        return {std::nullopt,
                QStringLiteral("Git’s work tree for this repository is %1 (set by core.worktree), and Git "
                               "can’t find the repository from there, so there is nothing to review.")
                    .arg(QDir::toNativeSeparators(root))};
    return {root, QString()};
}

std::optional<QString> ownershipRefusal(const QByteArray &gitError, const QString &folder)
{
    // Git translates its explanation but not the command it suggests, which names the folder it
    // checked already quoted for a shell.
    static const QByteArray command = "git config --global --add safe.directory ";
    const qsizetype at = gitError.indexOf(command);
    if (at < 0 && !gitError.contains("safe.directory"))
        return std::nullopt;
    QString suggested;
    if (at >= 0) {
        const qsizetype start = at + command.size();
        const qsizetype end = gitError.indexOf('\n', start);
        suggested = Text::decodeName(gitError.mid(start, end < 0 ? -1 : end - start)).trimmed();
    }
    if (suggested.isEmpty())
        suggested = QStringLiteral("git config --global --add safe.directory '%1'")
                        .arg(QString(folder).replace(QLatin1Char('\''), QStringLiteral("'\\''")));
    else
        suggested = QString::fromLatin1(command) + suggested;
    return QStringLiteral("Git refuses to read this repository: it belongs to another user. If you trust "
                          "that user, run %1 and open the folder again.")
        .arg(suggested);
}

QString currentBranch(const QString &repositoryRoot)
{
    const std::optional<QString> branch =
        optionalOutput({QStringLiteral("branch"), QStringLiteral("--show-current")}, repositoryRoot);
    if (branch && !branch->isEmpty())
        return *branch;
    // The comments and the view state of a branch stay with it while it is being rebased.
    if (const std::optional<QString> directory = gitDirectory(repositoryRoot)) {
        if (const std::optional<QString> rebased = rebasedBranch(*directory))
            return *rebased;
    }
    const std::optional<QString> sha = optionalOutput(
        {QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")}, repositoryRoot);
    if (sha && !sha->isEmpty())
        return QStringLiteral("Detached ") + *sha;
    return QStringLiteral("Unborn branch");
}

std::optional<QString> operationInProgress(const QString &repositoryRoot)
{
    const std::optional<QString> directory = gitDirectory(repositoryRoot);
    if (!directory)
        return std::nullopt;
    // rebase-apply without its rebasing mark belongs to a mailbox being applied, not a rebase.
    if (gitStateExists(*directory, QStringLiteral("rebase-merge"))
        || gitStateExists(*directory, QStringLiteral("rebase-apply/rebasing")))
        return QStringLiteral("rebasing");
    if (gitStateExists(*directory, QStringLiteral("MERGE_HEAD")))
        return QStringLiteral("merging");
    return std::nullopt;
}

QString branchLabel(const GitChangeContext &context)
{
    return context.operation ? QStringLiteral("%1 (%2)").arg(context.branchName, *context.operation)
                             : context.branchName;
}

bool refExists(const QString &ref, const QString &repositoryRoot)
{
    // The name may come from the user: --end-of-options keeps git from reading it as an option.
    return resolveCommit(ref, repositoryRoot).has_value();
}

std::optional<QString> repositoryRelativePath(const QString &url, const QString &repositoryRoot)
{
    if (url == repositoryRoot)
        return QString();
    // The slash keeps a sibling from matching: for the root "/a/repo", "/a/repo/src/x.cpp" gives
    // "src/x.cpp", while "/a/repository/x.cpp" is absent.
    const QString prefix = repositoryRoot + QLatin1Char('/');
    if (url.startsWith(prefix))
        return url.mid(prefix.size());
    return std::nullopt;
}

std::optional<QString> resolveCommit(const QString &revision, const QString &repositoryRoot)
{
    // A ref's name is bytes, as the names git lists are decoded: a name that is not UTF-8 goes
    // back to git as the bytes it came from.
    const std::optional<GitCommandResult> result =
        runGitBytes({"rev-parse", "--verify", "--quiet", "--end-of-options",
                     Text::encodeName(revision + QStringLiteral("^{commit}"))},
                    repositoryRoot);
    if (!result || result->exitCode != 0 || !Text::isValidUtf8(result->stdout_))
        return std::nullopt;
    const QString full = QString::fromUtf8(result->stdout_).trimmed();
    if (full.isEmpty())
        return std::nullopt;
    return full;
}

std::optional<QString> resolvedDiffBase(const GitChangeContext &context)
{
    switch (context.scope.kind) {
    case GitDiffScope::Kind::commit:
        return context.baseRef;
    case GitDiffScope::Kind::since:
        // The revision came from the user: git is given the commit it names, never the name.
        if (!context.baseRef)
            return std::nullopt;
        return resolveCommit(*context.baseRef, context.repositoryRootURL).value_or(*context.baseRef);
    case GitDiffScope::Kind::branch:
    case GitDiffScope::Kind::round:
        break;
    }
    // The load found where the branch left its base; HEAD and the refs are as they were then.
    if (context.baseRef && context.baseFinding.mergeBase)
        return context.baseFinding.mergeBase;
    if (!context.baseRef) {
        // Before the first commit there is no HEAD to compare with; staged files are new then.
        if (!resolveCommit(QStringLiteral("HEAD"), context.repositoryRootURL))
            return emptyTreeHash;
        return std::nullopt;
    }
    const std::optional<GitCommandResult> result =
        runGit({QStringLiteral("merge-base"), QStringLiteral("--end-of-options"), *context.baseRef,
                QStringLiteral("HEAD")},
               context.repositoryRootURL);
    if (result && result->exitCode == 0 && Text::isValidUtf8(result->stdout_))
        return QString::fromUtf8(result->stdout_).trimmed();
    return context.baseRef;
}

} // namespace GitChangeSet
