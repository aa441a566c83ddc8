#include "gituntrackedpatches.h"

#include "gitchangeset.h"
#include "gitpatchsplitter.h"
#include "indexedjobs.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>

namespace GitUntrackedPatches {

namespace {

// Below this many files a second process is not worth its start.
constexpr qsizetype filesPerChunk = 400;

// The patches of the files whose indexes are given, from one temporary index.
QList<std::pair<qsizetype, GitDiffLoadResult>> loadChunk(const QList<GitChangedFile> &files,
                                                         const QList<qsizetype> &indexes,
                                                         const GitChangeContext &context,
                                                         const QString &repositoryObjects)
{
    QList<std::pair<qsizetype, GitDiffLoadResult>> results;
    QByteArray pathspecs;
    QHash<QByteArray, qsizetype> indexOfPath;
    for (const qsizetype index : indexes) {
        const QByteArray path = files.at(index).repositoryPathBytes();
        indexOfPath.insert(path, index);
        pathspecs += path + '\0';
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return results;
    // Our own index, and our own object folder in front of the repository's, so that recording
    // the files (which stores the empty object) writes nothing into the repository.
    const QList<std::pair<QByteArray, std::optional<QByteArray>>> environment{
        {"GIT_INDEX_FILE", QFile::encodeName(folder.filePath(QStringLiteral("index")))},
        {"GIT_OBJECT_DIRECTORY", QFile::encodeName(folder.path())},
        {"GIT_ALTERNATE_OBJECT_DIRECTORIES", QFile::encodeName(repositoryObjects)},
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
        results.append({*found, GitChangeSet::diffResult(files.at(*found), patch, false)});
    }
    return results;
}

} // namespace

QList<std::optional<GitDiffLoadResult>> load(const QList<GitChangedFile> &files,
                                             const GitChangeContext &context, int workers)
{
    QList<qsizetype> batched;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QByteArray path = files.at(index).repositoryPathBytes();
        // A nested repository is listed as its folder; git would add it as a submodule.
        if (!path.isEmpty() && !path.endsWith('/'))
            batched.append(index);
    }
    const std::optional<QString> objects =
        GitChangeSet::optionalOutput({QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                                      QStringLiteral("--git-path"), QStringLiteral("objects")},
                                     context.repositoryRootURL);
    if (batched.isEmpty() || !objects || objects->isEmpty())
        return QList<std::optional<GitDiffLoadResult>>(files.size());
    // Many files are spread over a few processes that run at once.
    const qsizetype chunks = std::clamp<qsizetype>(batched.size() / filesPerChunk, 1, std::max(workers, 1));
    const QList<QList<std::pair<qsizetype, GitDiffLoadResult>>> chunkResults =
        runIndexedJobs<QList<std::pair<qsizetype, GitDiffLoadResult>>>(
            chunks, int(chunks), [&](qsizetype chunk) {
                QList<qsizetype> indexes;
                for (qsizetype i = chunk; i < batched.size(); i += chunks)
                    indexes.append(batched.at(i));
                return loadChunk(files, indexes, context, *objects);
            });
    QList<std::optional<GitDiffLoadResult>> results(files.size());
    for (const auto &chunk : chunkResults) {
        for (const auto &[index, result] : chunk)
            results[index] = result;
    }
    return results;
}

} // namespace GitUntrackedPatches
