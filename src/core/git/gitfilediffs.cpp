// The patch and the old and new texts of one changed file, each with its own command.
#include "gitchangeset.h"

#include "foundation/filereading.h"
#include "foundation/text.h"
#include "gitpatchsplitter.h"
#include "gituntrackedpatches.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace GitChangeSet {

namespace {

// Reads a file as a revision stores it, under the name "revision:path", with the path counted from
// the top of the repository.
std::optional<QString> storedText(const QString &revision, const QByteArray &path,
                                  const QString &repositoryRoot)
{
    ProcessRunner::Options options;
    // One byte more than is accepted, so a text of exactly the limit is kept whole.
    options.outputLimit = maxHighlightableFileSize + 1;
    const std::optional<GitCommandResult> result =
        runGitBytes({"cat-file", "blob", revision.toUtf8() + ':' + path}, repositoryRoot, options);
    // The full output size is tested because the kept bytes are capped and cannot show how large
    // the file really is.
    if (!result || result->exitCode != 0 || result->stdoutSize > maxHighlightableFileSize
        || !isAcceptableShowOutput(result->stdout_))
        return std::nullopt;
    return Text::decode(result->stdout_);
}

// A renamed or copied file's patch: its diff names both paths so that git pairs them, and what
// comes back may hold more than the file's own patch — the copy source's own edits, or, when git
// does not pair a rename, the former path's deletion beside the new file's addition. Split by the
// raw records, only what ends at the file's path is its patch. A copy is diffed as a copy, with
// its source a candidate even when unchanged. Absent when the output cannot be split.
std::optional<GitDiffLoadResult> loadMovedDiff(const GitChangedFile &file, const QList<QByteArray> &paths,
                                               const GitChangeContext &context,
                                               const std::optional<QString> &diffBase, qint64 patchLimit)
{
    QList<QByteArray> options{"--patch-with-raw", "-z", "--no-abbrev"};
    if (file.status.kind == GitFileStatus::Kind::copied)
        options << "--find-copies-harder";
    QList<QByteArray> arguments = trackedDiffArguments(context, diffBase, options);
    arguments << "--";
    for (const QByteArray &path : paths)
        arguments << literalPathspec(path);
    GitPatchSplitter splitter(patchLimit + 1);
    splitter.setSectionsOptional(context.ignoresWhitespace);
    ProcessRunner::Options run;
    run.outputSink = [&splitter](const char *data, qsizetype size) { splitter.feed(data, size); };
    const std::optional<GitCommandResult> result = runGitBytes(arguments, context.repositoryRootURL, run);
    if (!result)
        return GitDiffLoadResult::unavailable(QStringLiteral("Could not run git diff."));
    if (result->exitCode != 0)
        return diffResult(file, *result, false, patchLimit);
    if (!splitter.finish())
        return std::nullopt;
    GitCommandResult own = *result;
    own.stdoutSize = 0;
    for (const GitPatchSplitter::Record &record : splitter.records()) {
        if (record.destinationPath == paths.first())
            splitter.appendPatch(record, own.stdout_, own.stdoutSize, patchLimit);
    }
    return diffResult(file, own, false, patchLimit);
}

} // namespace

bool isAcceptableShowOutput(const QByteArray &bytes)
{
    // The limit is inclusive. Stored texts and work tree texts both pass through this test, so the
    // two sides of a comparison are held to the same rule.
    return bytes.size() <= maxHighlightableFileSize && !Text::isProbablyBinary(bytes, Text::binarySampleSize);
}

QList<QByteArray> trackedDiffArguments(const GitChangeContext &context,
                                       const std::optional<QString> &diffBase,
                                       const QList<QByteArray> &extraOptions)
{
    QList<QByteArray> arguments{"diff",          "--no-ext-diff",  "--no-color",
                                "--no-textconv", "--find-renames", "--unified=80"};
    // Git then prints nothing for a file whose changes are all whitespace, so the sections of a
    // batch are matched to their files by name: the prefixes must be the usual ones.
    if (context.ignoresWhitespace)
        arguments << "--ignore-all-space"
                  << "--src-prefix=a/"
                  << "--dst-prefix=b/";
    arguments << extraOptions << "--end-of-options" << diffBase.value_or(QStringLiteral("HEAD")).toUtf8();
    if (context.scope.kind == GitDiffScope::Kind::commit)
        arguments << context.scope.ref.toUtf8();
    return arguments;
}

QList<QByteArray> diffPaths(const GitChangedFile &file)
{
    // Both paths of a rename or copy, so that git pairs them and shows the edits.
    QList<QByteArray> paths{file.repositoryPathBytes()};
    // The current path comes first. The former one is added only when it exists and differs, so an
    // ordinary change gives a single path.
    if (const std::optional<QByteArray> oldPath = file.oldRepositoryPathBytes();
        oldPath && *oldPath != paths.first())
        paths.append(*oldPath);
    return paths;
}

QByteArray literalPathspec(const QByteArray &path)
{
    // A path is a pattern to git: "pages/[id].tsx" would also match "pages/i.tsx".
    return QByteArrayLiteral(":(literal)") + path;
}

GitDiffLoadResult diffResult(const GitChangedFile &file, const GitCommandResult &result, bool exitOneAccepted,
                             qint64 patchLimit)
{
    if (result.stdoutSize > patchLimit)
        return GitDiffLoadResult::tooLarge(result.stdoutSize);
    if (result.exitCode == 0 || (exitOneAccepted && result.exitCode == 1)) {
        const QString text = Text::decode(result.stdout_);
        // Without trimmed(), which would copy the whole patch.
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
            return GitDiffLoadResult::noDiff(file);
        return GitDiffLoadResult::makeDiff(GitFileDiff{file, text});
    }
    const QString message = QString::fromUtf8(result.stderr_).trimmed();
    return GitDiffLoadResult::unavailable(message.isEmpty() ? QStringLiteral("Git diff failed.") : message);
}

GitDiffLoadResult loadDiff(const GitChangedFile &file, const GitChangeContext &context,
                           const std::optional<QString> &diffBase, qint64 patchLimit)
{
    ProcessRunner::Options options;
    options.outputLimit = patchLimit + 1;
    const bool untracked = file.status.kind == GitFileStatus::Kind::untracked;
    const QByteArray path = file.repositoryPathBytes();
    if (untracked && path == "-") {
        // To "diff --no-index", "-" is standard input; the index-based form names files only.
        const QList<GitUntrackedPatches::Patch> patches = GitUntrackedPatches::load({file}, context);
        if (!patches.isEmpty() && patches.first().result)
            return *patches.first().result;
        return GitDiffLoadResult::unavailable(QStringLiteral("Git diff failed."));
    }
    QList<QByteArray> arguments;
    if (untracked) {
        arguments = {"diff", "--no-ext-diff", "--no-color", "--no-textconv", "--no-index",
                     "--",   "/dev/null",     path};
    } else {
        const QList<QByteArray> paths = diffPaths(file);
        if (paths.size() > 1) {
            if (const std::optional<GitDiffLoadResult> own =
                    loadMovedDiff(file, paths, context, diffBase, patchLimit))
                return *own;
            // Output that does not split as expected is shown whole, as git prints it.
        }
        arguments = trackedDiffArguments(context, diffBase);
        arguments << "--";
        for (const QByteArray &diffPath : paths)
            arguments << literalPathspec(diffPath);
    }
    const std::optional<GitCommandResult> result = runGitBytes(arguments, context.repositoryRootURL, options);
    if (!result)
        return GitDiffLoadResult::unavailable(QStringLiteral("Could not run git diff."));
    return diffResult(file, *result, untracked, patchLimit);
}

// Resolves the base on every call, which may start further git processes. Callers with many files
// should resolve it once and use the form that takes it.
GitDiffLoadResult loadDiff(const GitChangedFile &file, const GitChangeContext &context)
{
    return loadDiff(file, context, resolvedDiffBase(context));
}

GitDiffLoadResult loadDiff(const QString &url, const GitChangeContext &context)
{
    // Both sides are cleaned, so "/r/a/../b.txt" finds "/r/b.txt". This works on the text alone
    // and does not resolve symbolic links.
    const QString wanted = QDir::cleanPath(url);
    for (const GitChangedFile &file : context.files) {
        if (QDir::cleanPath(file.url) == wanted)
            return loadDiff(file, context);
    }
    return GitDiffLoadResult::fileNotInChangeSet();
}

std::optional<QString> baseFileText(const GitChangedFile &file, const std::optional<QString> &diffBase,
                                    const GitChangeContext &context)
{
    if (file.status.kind == GitFileStatus::Kind::untracked)
        return std::nullopt;
    // A renamed or copied file's old text is the file it came from.
    return storedText(diffBase.value_or(QStringLiteral("HEAD")),
                      file.oldRepositoryPathBytes().value_or(file.repositoryPathBytes()),
                      context.repositoryRootURL);
}

std::optional<QString> newFileText(const GitChangedFile &file, const GitChangeContext &context)
{
    if (file.status.kind == GitFileStatus::Kind::deleted)
        return std::nullopt;
    // A commit scope reads from the commit, since the file in the work tree may have changed after
    // it.
    if (context.scope.kind == GitDiffScope::Kind::commit)
        return storedText(context.scope.ref, file.repositoryPathBytes(), context.repositoryRootURL);
    return workTreeText(file, context);
}

WorkTreeEntry readWorkTreeEntry(const GitChangedFile &file, const GitChangeContext &context)
{
    // Joined as bytes, so a name that is not UTF-8 still reaches the file system unchanged.
    const QByteArray path = QFile::encodeName(context.repositoryRootURL) + '/' + file.repositoryPathBytes();
    FileReading::Result read = FileReading::read(path, maxHighlightableFileSize, false);
    // Only the owner's execute bit decides, as in git: mode 0744 counts as executable, 0655 does
    // not.
    if (read.kind == FileReading::Result::Kind::bytes)
        return WorkTreeEntry{(read.mode & S_IXUSR) ? WorkTreeEntry::Kind::executableFile
                                                   : WorkTreeEntry::Kind::file,
                             std::move(read.bytes)};
    if (read.kind != FileReading::Result::Kind::symbolicLink)
        return {};
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
    // readlink cuts a long target without reporting it, so a completely filled buffer may be
    // incomplete and is refused. The longest target accepted is 4095 bytes.
    if (length < 0 || length >= target.size())
        return {};
    // readlink writes no terminator, and the bytes past the length were never initialized.
    target.resize(length);
    return WorkTreeEntry{WorkTreeEntry::Kind::symbolicLink, target};
}

std::optional<QString> workTreeText(const WorkTreeEntry &entry)
{
    // The kind has to be tested as well, because the bytes are empty both for an empty file and
    // for one that could not be read.
    if (entry.kind == WorkTreeEntry::Kind::none || !isAcceptableShowOutput(entry.bytes))
        return std::nullopt;
    return Text::decode(entry.bytes);
}

std::optional<QString> workTreeText(const GitChangedFile &file, const GitChangeContext &context)
{
    return workTreeText(readWorkTreeEntry(file, context));
}

} // namespace GitChangeSet
