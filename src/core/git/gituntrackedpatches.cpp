#include "gituntrackedpatches.h"

#include "gitchangeset.h"
#include "gitpatchsplitter.h"

#include <QHash>
#include <QTemporaryDir>

namespace GitUntrackedPatches {

QList<std::optional<GitDiffLoadResult>> load(const QList<GitChangedFile> &files,
                                             const GitChangeContext &context)
{
    QList<std::optional<GitDiffLoadResult>> results(files.size());
    QByteArray pathspecs;
    QHash<QByteArray, qsizetype> indexOfPath;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QByteArray path = files.at(index).repositoryPathBytes();
        // A nested repository is listed as its folder; git would add it as a submodule.
        if (path.isEmpty() || path.endsWith('/'))
            continue;
        indexOfPath.insert(path, index);
        pathspecs += path + '\0';
    }
    if (indexOfPath.isEmpty())
        return results;
    QTemporaryDir folder;
    if (!folder.isValid())
        return results;

    const QList<std::pair<QByteArray, std::optional<QByteArray>>> environment{
        {"GIT_INDEX_FILE", QFile::encodeName(folder.filePath(QStringLiteral("index")))},
        {"GIT_LITERAL_PATHSPECS", QByteArray("1")}};
    ProcessRunner::Options input;
    input.input = pathspecs;
    const std::optional<GitChangeSet::GitCommandResult> added =
        GitChangeSet::runGitBytes({"add", "--intent-to-add", "--pathspec-from-file=-", "--pathspec-file-nul"},
                                  context.repositoryRootURL, input, environment);
    if (!added || added->exitCode != 0)
        return results;

    GitPatchSplitter splitter(GitChangeSet::maxPatchSize + 1);
    ProcessRunner::Options output;
    output.outputSink = [&splitter](const char *data, qsizetype size) { splitter.feed(data, size); };
    const std::optional<GitChangeSet::GitCommandResult> diff =
        GitChangeSet::runGitBytes({"diff", "--patch-with-raw", "-z", "--no-abbrev", "--no-ext-diff",
                                   "--no-color", "--no-textconv", "--no-renames"},
                                  context.repositoryRootURL, output, environment);
    if (!diff || diff->exitCode != 0 || !splitter.finish())
        return results;
    for (const GitPatchSplitter::Record &record : splitter.records()) {
        const auto found = indexOfPath.constFind(record.destinationPath);
        if (found == indexOfPath.constEnd() || record.status != 'A' || record.sectionCount != 1
            || record.isGitlink())
            continue;
        const GitPatchSplitter::Section &section = splitter.sections().at(record.firstSection);
        GitChangeSet::GitCommandResult patch;
        patch.stdout_ = section.bytes;
        patch.stdoutSize = section.size;
        results[*found] = GitChangeSet::diffResult(files.at(*found), patch, false);
    }
    return results;
}

} // namespace GitUntrackedPatches
