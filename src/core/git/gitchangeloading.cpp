// From an opened folder and a scope to the sorted list of changed files.
#include "gitchangeset.h"

#include "foundation/paralleljobs.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "gitchangesetbasis.h"
#include "gitrepositorystamp.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <algorithm>

#include <sys/stat.h>

namespace GitChangeSet {

namespace {

// Every name keeps its bytes (Text::decodeName): two names that differ only in bytes that are not
// UTF-8, or in a leading byte-order mark, are two files.
// The non-empty pieces between zero bytes, as views into the output.
QList<QByteArrayView> splitAtNulBytes(const QByteArray &output)
{
    QList<QByteArrayView> pieces;
    qsizetype start = 0;
    while (start < output.size()) {
        qsizetype end = output.indexOf('\0', start);
        if (end < 0)
            end = output.size();
        if (end > start)
            pieces.append(QByteArrayView(output.constData() + start, end - start));
        start = end + 1;
    }
    return pieces;
}

QStringList splitAtNul(const QByteArray &output)
{
    QStringList pieces;
    for (const QByteArrayView piece : splitAtNulBytes(output))
        pieces.append(Text::decodeName(piece));
    return pieces;
}

// The range is the last argument given, followed by "--" so that a file named
// like a revision (a built "main" binary, say) cannot make git refuse the range.
QStringList nameStatusArguments(const QStringList &range)
{
    // `-z` makes Git print names unquoted and NUL-terminated, as splitAtNul expects.
    // `--end-of-options` keeps a range that starts with a dash from being read as an option.
    return QStringList{QStringLiteral("diff"), QStringLiteral("--name-status"), QStringLiteral("-M"),
                       QStringLiteral("-z"), QStringLiteral("--end-of-options")}
           + range + QStringList{QStringLiteral("--")};
}

QStringList porcelainStatusArguments()
{
    // `--untracked-files=all` lists the files inside a wholly untracked directory instead of one
    // entry for the directory.
    return {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
            QStringLiteral("--untracked-files=all")};
}

// Keyed by the bytes of the repository path, in the order of those bytes.
using ChangeMap = QMap<QByteArray, GitChangedFile>;

// `committed`: the changes are the commits' part of a branch's review, and mark their files so.
void merge(const QList<RawGitChange> &changes, const QString &repositoryRoot,
           const std::optional<QString> &openedPrefix, ChangeMap &map, bool committed = false)
{
    if (!openedPrefix)
        return;
    const QString prefix = openedPrefix->isEmpty() ? QString() : *openedPrefix + QLatin1Char('/');
    for (const RawGitChange &change : changes) {
        QString path = change.repositoryPath;
        if (!prefix.isEmpty()) {
            if (!path.startsWith(prefix))
                continue;
            path = path.mid(prefix.size());
        }
        if (path.isEmpty())
            continue;
        std::optional<QString> oldPath = change.oldRepositoryPath;
        if (oldPath && !prefix.isEmpty())
            oldPath = oldPath->startsWith(prefix) ? std::optional<QString>(oldPath->mid(prefix.size()))
                                                  : std::nullopt;
        const QString url = QDir::cleanPath(repositoryRoot + QLatin1Char('/') + change.repositoryPath);
        GitChangedFile file{path,          change.repositoryPath,    url,         oldPath,
                            change.status, change.oldRepositoryPath, change.marks};
        file.marks.committed = committed;
        const QByteArray key = file.repositoryPathBytes();
        // A file renamed on the branch and edited since keeps the committed rename's former path
        // (not its status), so that its patch still shows the edits against the old file.
        const auto existing = map.constFind(key);
        if (existing != map.constEnd() && existing->oldRepositoryPath && !file.oldRepositoryPath
            && (file.status.kind == GitFileStatus::Kind::modified
                || file.status.kind == GitFileStatus::Kind::typeChanged)) {
            file.oldRepositoryPath = existing->oldRepositoryPath;
        }
        if (existing != map.constEnd())
            file.marks.committed = file.marks.committed || existing->marks.committed;
        map.insert(key, file);
    }
}

// A failing command contributes nothing.
QList<RawGitChange> runAndParse(const QStringList &arguments, bool porcelain, const QString &repositoryRoot)
{
    const std::optional<GitCommandResult> result = runGit(arguments, repositoryRoot);
    if (!result || result->exitCode != 0)
        return {};
    // The flag has to match the command in the arguments: for a rename, name-status prints the
    // former path first and porcelain prints it last.
    return porcelain ? parsePorcelainStatus(result->stdout_) : parseNameStatus(result->stdout_);
}

// The map hands out its values ordered by path bytes, and the stable sort keeps that order for
// names the collator holds equal, so the same files come out in the same order.
QList<GitChangedFile> sortedFiles(const ChangeMap &map)
{
    QList<GitChangedFile> files = map.values();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(files.begin(), files.end(), [&](const GitChangedFile &a, const GitChangedFile &b) {
        return collator.compare(a.path, b.path) < 0;
    });
    return files;
}

// The files in the order of the previous change set when they are the same files: the collator
// costs more than the rest of reading a work tree's status again.
QList<GitChangedFile> sortedLike(const ChangeMap &map, const QList<GitChangedFile> &previous)
{
    // Equal sizes and a hit for each previous file mean both hold the same set, as the previous
    // list came from a map and has no duplicates. One miss sends the whole list back to the full
    // sort.
    if (map.size() != previous.size())
        return sortedFiles(map);
    QList<GitChangedFile> files;
    files.reserve(map.size());
    for (const GitChangedFile &file : previous) {
        const auto found = map.constFind(file.repositoryPathBytes());
        if (found == map.cend())
            return sortedFiles(map);
        // Copied from the map, not from the previous list: only the order is reused, while status
        // and former path are the new ones.
        files.append(*found);
    }
    return files;
}

// `@{u}` stands for the current branch's upstream, and `--abbrev-ref` shortens it to a form like
// "origin/main", which discoverBase can try as a candidate.
std::optional<QString> upstreamOf(const QString &repositoryRoot)
{
    return optionalOutput({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                           QStringLiteral("--symbolic-full-name"), QStringLiteral("@{u}")},
                          repositoryRoot);
}

} // namespace

// The first letter alone decides, because Git appends a similarity score to renames and copies:
// "R087" is renamed. An empty code reaches the default and becomes unknown.
GitFileStatus statusFromNameStatusCode(const QString &code)
{
    switch (code.isEmpty() ? QChar().unicode() : code.at(0).unicode()) {
    case 'A':
        return GitFileStatus::added();
    case 'M':
        return GitFileStatus::modified();
    case 'D':
        return GitFileStatus::deleted();
    case 'R':
        return GitFileStatus::renamed();
    case 'C':
        return GitFileStatus::copied();
    case 'T':
        return GitFileStatus::typeChanged();
    case 'U':
        return GitFileStatus::conflicted();
    default:
        return GitFileStatus::unknown(code);
    }
}

// The pair is the index's letter followed by the work tree's, and the order of the tests settles
// mixed pairs: "RM" is renamed, "AM" is added, "RD" is deleted. U is tested before D, or "UD"
// would count as deleted instead of conflicted.
GitFileStatus statusFromPorcelainPair(const QString &pair)
{
    if (pair == QLatin1String("??"))
        return GitFileStatus::untracked();
    if (pair.contains(QLatin1Char('U')))
        return GitFileStatus::conflicted();
    if (pair.contains(QLatin1Char('D')))
        return GitFileStatus::deleted();
    if (pair.contains(QLatin1Char('R')))
        return GitFileStatus::renamed();
    if (pair.contains(QLatin1Char('C')))
        return GitFileStatus::copied();
    if (pair.contains(QLatin1Char('A')))
        return GitFileStatus::added();
    if (pair.contains(QLatin1Char('M')))
        return GitFileStatus::modified();
    if (pair.contains(QLatin1Char('T')))
        return GitFileStatus::typeChanged();
    return GitFileStatus::unknown(pair);
}

QList<RawGitChange> parseNameStatus(const QByteArray &output)
{
    const QStringList pieces = splitAtNul(output);
    QList<RawGitChange> changes;
    qsizetype index = 0;
    while (index < pieces.size()) {
        const QString &code = pieces.at(index);
        const GitFileStatus status = statusFromNameStatusCode(code);
        if (code.startsWith(QLatin1Char('R')) || code.startsWith(QLatin1Char('C'))) {
            if (index + 2 >= pieces.size())
                break;
            changes.append(RawGitChange{pieces.at(index + 2), pieces.at(index + 1), status});
            index += 3;
        } else {
            if (index + 1 >= pieces.size())
                break;
            changes.append(RawGitChange{pieces.at(index + 1), std::nullopt, status});
            index += 2;
        }
    }
    return changes;
}

QList<RawGitChange> parsePorcelainStatus(const QByteArray &output)
{
    const QList<QByteArrayView> pieces = splitAtNulBytes(output);
    QList<RawGitChange> changes;
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        const QByteArrayView piece = pieces.at(index);
        if (piece.size() <= 3)
            continue;
        // The pair and its space are three bytes, which git writes in ASCII; split as bytes, before
        // decoding, so that output git did not write cannot cut a character of the name in half.
        const QString pair = Text::decode(piece.first(2));
        std::optional<QString> oldPath;
        if ((pair.contains(QLatin1Char('R')) || pair.contains(QLatin1Char('C'))) && index + 1 < pieces.size())
            oldPath = Text::decodeName(pieces.at(++index));
        changes.append(RawGitChange{Text::decodeName(piece.sliced(3)), oldPath, statusFromPorcelainPair(pair),
                                    GitChangeMarks::fromPorcelainPair(pair)});
    }
    return changes;
}

namespace {

std::optional<QString> originHeadOf(const QString &repositoryRoot)
{
    const std::optional<QString> originHead =
        optionalOutput({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("--short"),
                        QStringLiteral("refs/remotes/origin/HEAD")},
                       repositoryRoot);
    if (!originHead || originHead->isEmpty())
        return std::nullopt;
    return originHead;
}

QStringList baseCandidates(const std::optional<QString> &originHead, const std::optional<QString> &upstream)
{
    QStringList candidates;
    if (originHead)
        candidates << *originHead;
    candidates << QStringLiteral("origin/main") << QStringLiteral("origin/master") << QStringLiteral("main")
               << QStringLiteral("master") << QStringLiteral("origin/trunk") << QStringLiteral("trunk")
               << QStringLiteral("origin/develop") << QStringLiteral("develop");
    if (upstream && !upstream->isEmpty())
        candidates << *upstream;
    candidates.removeDuplicates();
    return candidates;
}

// The commit where HEAD left `revision`; absent when they share no history.
std::optional<QString> mergeBaseWithHead(const QString &revision, const QString &repositoryRoot)
{
    const std::optional<GitCommandResult> mergeBase = runGit(
        {QStringLiteral("merge-base"), QStringLiteral("--end-of-options"), revision, QStringLiteral("HEAD")},
        repositoryRoot);
    if (!mergeBase || mergeBase->exitCode != 0 || !Text::isValidUtf8(mergeBase->stdout_))
        return std::nullopt;
    const QString hash = QString::fromUtf8(mergeBase->stdout_).trimmed();
    return hash.isEmpty() ? std::nullopt : std::optional<QString>(hash);
}

// A candidate is taken when it is a commit that shares history with HEAD; the result is where
// they meet.
std::optional<QString> acceptedMergeBase(const QString &candidate, const QString &repositoryRoot)
{
    const std::optional<GitCommandResult> verified =
        runGit({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                QStringLiteral("--end-of-options"), candidate + QStringLiteral("^{commit}")},
               repositoryRoot);
    if (!verified || verified->exitCode != 0)
        return std::nullopt;
    return mergeBaseWithHead(candidate, repositoryRoot);
}

// The base of a branch review.
struct FoundBase {
    QString name;     // as the user or the candidate list names it
    QString revision; // what git compares: the chosen base's commit, or the candidate's name
};

// The merge base abbreviated, and whether it is HEAD, in one run: git lists a commit named twice
// once, so a single line for the two names means HEAD is the merge base.
void describeMergeBase(GitBaseFinding &finding, const QString &repositoryRoot)
{
    if (!finding.mergeBase)
        return;
    finding.mergeBaseShortSHA = finding.mergeBase->left(7);
    const std::optional<GitCommandResult> result = runGit(
        {QStringLiteral("log"), QStringLiteral("--no-walk=unsorted"), QStringLiteral("--no-show-signature"),
         QStringLiteral("--format=%H %h"), QStringLiteral("--end-of-options"), *finding.mergeBase,
         QStringLiteral("HEAD"), QStringLiteral("--")},
        repositoryRoot);
    if (!result || result->exitCode != 0)
        return;
    const QStringList lines =
        QString::fromLatin1(result->stdout_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList first = lines.value(0).split(QLatin1Char(' '));
    if (first.size() != 2 || first.at(0) != *finding.mergeBase)
        return;
    finding.mergeBaseShortSHA = first.at(1);
    finding.containsHead = lines.size() == 1;
}

// The first candidate taken, absent when none is; `finding` says how it was found.
std::optional<FoundBase> findBase(const QString &repositoryRoot, const std::optional<QString> &upstream,
                                  const std::optional<QString> &originHead, GitBaseFinding &finding)
{
    finding.originHead = originHead;
    const QStringList candidates = baseCandidates(finding.originHead, upstream);
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        const QString &candidate = candidates.at(index);
        finding.mergeBase = acceptedMergeBase(candidate, repositoryRoot);
        if (!finding.mergeBase)
            continue;
        describeMergeBase(finding, repositoryRoot);
        // Only when the base has nothing to compare is it worth trying the rest: to say which
        // other name would show the branch's changes.
        for (qsizetype later = index + 1; finding.containsHead && later < candidates.size(); ++later) {
            const std::optional<QString> other = acceptedMergeBase(candidates.at(later), repositoryRoot);
            finding.otherCandidateKnown = finding.otherCandidateKnown || other;
            if (other && other != finding.mergeBase) {
                finding.alternative = candidates.at(later);
                break;
            }
        }
        return FoundBase{candidate, candidate};
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> discoverBase(const QString &repositoryRoot, const std::optional<QString> &upstream)
{
    for (const QString &candidate : baseCandidates(originHeadOf(repositoryRoot), upstream)) {
        if (acceptedMergeBase(candidate, repositoryRoot))
            return candidate;
    }
    return std::nullopt;
}

namespace {

// The change set of the folder; `basis`, when given, receives what it was made of, with the
// repository's stamp taken before anything is read.
GitChangeLoadResult loadRecording(const QString &folder, const GitDiffScope &scope,
                                  std::optional<LoadBasis> *basis)
{
    const QString openedRoot = Paths::standardizedResolved(folder);
    const RepositoryLookup lookup = lookUpRepository(openedRoot);
    const std::optional<QString> &root = lookup.root;
    if (!root)
        return GitChangeLoadResult::notRepository(
            lookup.refusal.isEmpty() ? GitChangeLoadResult::noRepositoryMessage() : lookup.refusal);
    const std::optional<QByteArray> stamp = basis ? GitRepositoryStamp::take(*root) : std::nullopt;
    // The work tree's status needs nothing the other commands find out, and takes the longest of
    // them: it runs beside them.
    std::optional<ParallelTask<QList<RawGitChange>>> status;
    if (scope.kind != GitDiffScope::Kind::commit)
        status.emplace([&root] { return runAndParse(porcelainStatusArguments(), true, *root); });

    // Small queries that need nothing of each other: each waits mostly for its process to start.
    ParallelTask operation([&root] { return operationInProgress(*root); });
    ParallelTask upstream([&root] { return upstreamOf(*root); });
    std::optional<ParallelTask<std::optional<QString>>> originHead;
    if (scope.comparesBranch() && scope.base.isEmpty())
        originHead.emplace([&root] { return originHeadOf(*root); });

    GitChangeContext context;
    context.repositoryRootURL = *root;
    context.openedRootURL = openedRoot;
    context.branchName = currentBranch(*root);
    context.operation = operation.get();
    context.upstreamRef = upstream.get();
    const std::optional<QString> openedPrefix = repositoryRelativePath(openedRoot, *root);

    QList<RawGitChange> committed;
    QList<RawGitChange> workTree;
    switch (scope.kind) {
    case GitDiffScope::Kind::branch:
    case GitDiffScope::Kind::round: {
        GitBaseFinding &finding = context.baseFinding;
        std::optional<FoundBase> base;
        if (!scope.base.isEmpty()) {
            // A chosen base, like a `since` revision, reaches git as the commit it names.
            const std::optional<QString> commit = resolveCommit(scope.base, *root);
            if (!commit)
                return GitChangeLoadResult::notRepository(
                    QStringLiteral("Unknown base ref: %1").arg(scope.base));
            finding.chosen = true;
            finding.mergeBase = mergeBaseWithHead(*commit, *root);
            describeMergeBase(finding, *root);
            base = FoundBase{scope.base, *commit};
        } else {
            base = findBase(*root, context.upstreamRef, originHead->get(), finding);
        }
        context.scope = scope.kind == GitDiffScope::Kind::round ? scope : GitDiffScope::branch(scope.base);
        if (base) {
            context.baseRef = base->name;
            committed =
                runAndParse(nameStatusArguments({base->revision + QStringLiteral("...HEAD")}), false, *root);
        }
        workTree = status->get();
        break;
    }
    case GitDiffScope::Kind::since: {
        // Git gets the commit the revision names, never the name: one like "--output=FILE" would
        // be read as an option.
        const std::optional<QString> commit = resolveCommit(scope.ref, *root);
        if (!commit)
            return GitChangeLoadResult::notRepository(QStringLiteral("Unknown base ref: %1").arg(scope.ref));
        context.scope = scope;
        context.baseRef = scope.ref;
        committed = runAndParse(nameStatusArguments({*commit}), false, *root);
        workTree = status->get();
        break;
    }
    case GitDiffScope::Kind::commit: {
        const std::optional<QString> full = resolveCommit(scope.ref, *root);
        if (!full)
            return GitChangeLoadResult::notRepository(QStringLiteral("Unknown commit: %1").arg(scope.ref));
        std::optional<QString> parent =
            optionalOutput({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                            QStringLiteral("--quiet"), *full + QLatin1Char('^')},
                           *root);
        if (!parent || parent->isEmpty())
            parent = emptyTreeHash;
        context.scope = GitDiffScope::commit(*full);
        context.baseRef = parent;
        context.commitSummary = optionalOutput(
            {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--no-show-signature"),
             QStringLiteral("--format=%h  %s"), *full, QStringLiteral("--")},
            *root);
        committed = runAndParse(nameStatusArguments({*parent, *full}), false, *root);
        break;
    }
    }
    ChangeMap map;
    merge(committed, *root, openedPrefix, map, scope.kind == GitDiffScope::Kind::branch);
    merge(workTree, *root, openedPrefix, map);
    context.files = sortedFiles(map);
    if (stamp)
        *basis = LoadBasis{scope, *stamp, context, openedPrefix, std::move(committed)};
    return GitChangeLoadResult::fromRepository(std::move(context));
}

// A repository made inside the opened folder, or between it and its repository's root, since
// the basis was taken would make that repository the one to load.
bool repositoryMadeBelowRoot(const QString &openedRoot, const QString &repositoryRoot)
{
    // Climbs from the opened folder to just below the root: for root /r and folder /r/a/b it looks
    // in /r/a/b and /r/a. The root's own .git is not tested, and opening the root itself runs no
    // step.
    for (QString folder = openedRoot; folder.startsWith(repositoryRoot + QLatin1Char('/'));
         folder = QFileInfo(folder).path()) {
        struct stat info {};
        // Any kind of entry counts, since .git is a plain file in submodules and linked work
        // trees.
        if (::lstat(QFile::encodeName(folder + QStringLiteral("/.git")).constData(), &info) == 0)
            return true;
    }
    return false;
}

// A full object name: 40 (SHA-1) or 64 (SHA-256) hexadecimal digits.
bool isCommitHash(QByteArrayView name)
{
    if (name.size() != 40 && name.size() != 64)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

GitChangeLoadResult load(const QString &folder, const GitDiffScope &scope)
{
    return loadRecording(folder, scope, nullptr);
}

FollowingLoad loadFollowing(const QString &folder, const GitDiffScope &scope,
                            const std::optional<LoadBasis> &previous)
{
    FollowingLoad following;
    if (previous && previous->scope == scope) {
        const GitChangeContext &known = previous->context;
        const QString openedRoot = Paths::standardizedResolved(folder);
        const std::optional<QByteArray> stamp =
            openedRoot == known.openedRootURL && !repositoryMadeBelowRoot(openedRoot, known.repositoryRootURL)
                ? GitRepositoryStamp::take(known.repositoryRootURL)
                : std::nullopt;
        if (stamp && *stamp == previous->repositoryStamp) {
            // HEAD, the refs and the configuration are as they were, so the base, the commits'
            // part and the labels are too; the index and the work tree are in the status.
            LoadBasis basis = *previous;
            if (scope.kind != GitDiffScope::Kind::commit) {
                const QString &root = known.repositoryRootURL;
                ChangeMap map;
                merge(basis.committedChanges, root, basis.openedPrefix, map,
                      scope.kind == GitDiffScope::Kind::branch);
                merge(runAndParse(porcelainStatusArguments(), true, root), root, basis.openedPrefix, map);
                basis.context.files = sortedLike(map, known.files);
            }
            following.result = GitChangeLoadResult::fromRepository(basis.context);
            following.basis = std::move(basis);
            following.workTreeOnly = true;
            return following;
        }
    }
    following.result = loadRecording(folder, scope, &following.basis);
    return following;
}

QList<GitCommitSummary> listCommits(const QString &folder, const QString &chosenBase)
{
    const std::optional<QString> root = repositoryRoot(Paths::standardizedResolved(folder));
    if (!root)
        return {};
    const std::optional<QString> base =
        chosenBase.isEmpty() ? discoverBase(*root, upstreamOf(*root)) : resolveCommit(chosenBase, *root);
    if (!chosenBase.isEmpty() && !base)
        return {};
    const QString range = base ? *base + QStringLiteral("..HEAD") : QStringLiteral("HEAD");
    // Fields and records end in NUL, the one byte git never prints from a commit (a message
    // is cut at its first NUL), so no subject or name can shift the fields. UTF-8 whatever the
    // repository's configuration asks for; bytes that are not UTF-8 come through replaced.
    const std::optional<GitCommandResult> result = runGit(
        {QStringLiteral("log"), QStringLiteral("--no-show-signature"), QStringLiteral("--encoding=UTF-8"),
         QStringLiteral("-z"), QStringLiteral("--max-count=%1").arg(maxListedCommits),
         QStringLiteral("--format=%H%x00%h%x00%at%x00%an%x00%ae%x00%s"), QStringLiteral("--end-of-options"),
         range, QStringLiteral("--")},
        *root);
    if (!result || result->exitCode != 0)
        return {};
    return parseCommitLog(result->stdout_);
}

QList<GitRefSummary> listBaseRefs(const QString &folder)
{
    const std::optional<QString> root = repositoryRoot(Paths::standardizedResolved(folder));
    if (!root)
        return {};
    const std::optional<GitCommandResult> result = runGit(
        {QStringLiteral("for-each-ref"), QStringLiteral("--sort=-creatordate"),
         QStringLiteral("--count=%1").arg(maxListedRefs),
         QStringLiteral("--format=%(refname)%00%(refname:short)%00%(creatordate:unix)%00%(objecttype)%00"
                        "%(*objecttype)%00%(symref)"),
         QStringLiteral("refs/heads/"), QStringLiteral("refs/remotes/"), QStringLiteral("refs/tags/")},
        *root);
    if (!result || result->exitCode != 0)
        return {};
    return parseRefList(result->stdout_);
}

QList<GitRefSummary> parseRefList(const QByteArray &output)
{
    // A ref's name holds no control character, so neither a line feed nor a NUL can be part of
    // one; the fields cannot shift.
    QList<GitRefSummary> refs;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.split('\0');
        if (fields.size() != 6 || !fields.at(5).isEmpty())
            continue;
        const QByteArray &full = fields.at(0);
        if (fields.at(3) != "commit" && fields.at(4) != "commit")
            continue;
        GitRefSummary ref;
        if (full.startsWith("refs/heads/"))
            ref.kind = GitRefSummary::Kind::localBranch;
        else if (full.startsWith("refs/remotes/"))
            ref.kind = GitRefSummary::Kind::remoteBranch;
        else if (full.startsWith("refs/tags/"))
            ref.kind = GitRefSummary::Kind::tag;
        else
            continue;
        ref.name = Text::decodeName(fields.at(1));
        if (ref.name.isEmpty())
            continue;
        bool dated = false;
        const qint64 seconds = fields.at(2).toLongLong(&dated);
        if (dated)
            ref.date = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        refs.append(ref);
    }
    return refs;
}

QString comparisonText(const GitChangeContext &context)
{
    const QString branch = branchLabel(context);
    switch (context.scope.kind) {
    case GitDiffScope::Kind::commit:
        return QStringLiteral("%1 \u00B7 %2")
            .arg(branch, context.commitSummary.value_or(context.scope.ref.left(7)));
    case GitDiffScope::Kind::since:
        return QStringLiteral("%1 \u2190 %2").arg(branch, context.baseRef.value_or(context.scope.ref));
    case GitDiffScope::Kind::round:
        return QStringLiteral("%1 \u00B7 since round %2").arg(branch, context.scope.ref);
    case GitDiffScope::Kind::branch:
        break;
    }
    if (!context.baseRef)
        return QStringLiteral("%1 \u00B7 no base found, uncommitted changes only").arg(branch);
    QString text = QStringLiteral("%1 \u2190 %2").arg(branch, *context.baseRef);
    if (!context.baseFinding.mergeBaseShortSHA.isEmpty())
        text += QStringLiteral(" \u00B7 merge base %1").arg(context.baseFinding.mergeBaseShortSHA);
    return text;
}

QList<GitCommitSummary> parseCommitLog(const QByteArray &output)
{
    constexpr qsizetype fieldCount = 6;
    const QList<QByteArray> fields = output.split('\0');
    QList<GitCommitSummary> commits;
    commits.reserve(fields.size() / fieldCount);
    for (qsizetype at = 0; at + fieldCount <= fields.size(); at += fieldCount) {
        const QByteArray &sha = fields.at(at);
        if (!isCommitHash(sha))
            continue;
        bool dated = false;
        const qint64 seconds = fields.at(at + 2).toLongLong(&dated);
        QString author = Text::decode(fields.at(at + 3));
        if (author.isEmpty())
            author = Text::decode(fields.at(at + 4));
        commits.append(GitCommitSummary{
            .sha = QString::fromLatin1(sha),
            .shortSHA = Text::decode(fields.at(at + 1)),
            .subject = Text::decode(fields.at(at + 5)),
            .author = author,
            .authored = dated ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC) : QDateTime(),
        });
    }
    return commits;
}

} // namespace GitChangeSet
