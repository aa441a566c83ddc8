// The patch and the old and new texts of one changed file.
#include "gitchangeset.h"

#include "navigation/filesystem.h"

#include <QDir>

namespace GitChangeSet {

namespace {

std::optional<QString> showText(const QString &object, const QString &repositoryRoot)
{
    const std::optional<GitCommandResult> result = runGit({QStringLiteral("show"), object}, repositoryRoot);
    if (!result || result->exitCode != 0 || !isAcceptableShowOutput(result->stdout_))
        return std::nullopt;
    return FileSystem::decodeText(result->stdout_);
}

} // namespace

bool isAcceptableShowOutput(const QByteArray &bytes)
{
    return bytes.size() <= maxHighlightableFileSize
           && !FileSystem::isProbablyBinary(bytes, FileSystem::binarySampleSize);
}

GitDiffLoadResult loadDiff(const GitChangedFile &file, const GitChangeContext &context,
                           const std::optional<QString> &diffBase)
{
    QStringList arguments;
    bool exitOneAccepted = false;
    if (file.status.kind == GitFileStatus::Kind::untracked) {
        arguments = {QStringLiteral("diff"),       QStringLiteral("--no-ext-diff"),
                     QStringLiteral("--no-color"), QStringLiteral("--no-index"),
                     QStringLiteral("--"),         QStringLiteral("/dev/null"),
                     file.repositoryPath};
        exitOneAccepted = true;
    } else {
        arguments = {QStringLiteral("diff"),         QStringLiteral("--no-ext-diff"),
                     QStringLiteral("--no-color"),   QStringLiteral("--find-renames"),
                     QStringLiteral("--unified=80"), diffBase.value_or(QStringLiteral("HEAD"))};
        if (context.scope.kind == GitDiffScope::Kind::commit)
            arguments << context.scope.ref;
        // A path is a pattern to git: "pages/[id].tsx" would also match "pages/i.tsx".
        arguments << QStringLiteral("--") << QStringLiteral(":(literal)") + file.repositoryPath;
    }

    const std::optional<GitCommandResult> result = runGit(arguments, context.repositoryRootURL);
    if (!result)
        return GitDiffLoadResult::unavailable(QStringLiteral("Could not run git diff."));
    if (result->stdout_.size() > maxPatchSize)
        return GitDiffLoadResult::tooLarge(result->stdout_.size());
    if (result->exitCode == 0 || (exitOneAccepted && result->exitCode == 1)) {
        const QString text = FileSystem::decodeText(result->stdout_);
        if (text.trimmed().isEmpty())
            return GitDiffLoadResult::noDiff(file);
        return GitDiffLoadResult::makeDiff(GitFileDiff{file, text});
    }
    const QString message = QString::fromUtf8(result->stderr_).trimmed();
    return GitDiffLoadResult::unavailable(message.isEmpty() ? QStringLiteral("Git diff failed.") : message);
}

GitDiffLoadResult loadDiff(const GitChangedFile &file, const GitChangeContext &context)
{
    return loadDiff(file, context, resolvedDiffBase(context));
}

GitDiffLoadResult loadDiff(const QString &url, const GitChangeContext &context)
{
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
    return showText(diffBase.value_or(QStringLiteral("HEAD")) + QLatin1Char(':') + file.repositoryPath,
                    context.repositoryRootURL);
}

std::optional<QString> newFileText(const GitChangedFile &file, const GitChangeContext &context)
{
    if (file.status.kind == GitFileStatus::Kind::deleted)
        return std::nullopt;
    if (context.scope.kind == GitDiffScope::Kind::commit)
        return showText(context.scope.ref + QLatin1Char(':') + file.repositoryPath,
                        context.repositoryRootURL);
    const FileSystem::FileLoad load = FileSystem::loadForDisplay(file.url, maxHighlightableFileSize);
    if (load.kind != FileSystem::FileLoad::Kind::text)
        return std::nullopt;
    return load.text;
}

} // namespace GitChangeSet
