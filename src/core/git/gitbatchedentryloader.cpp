#include "gitbatchedentryloader.h"

#include "catfilebatchreader.h"
#include "foundation/paralleljobs.h"
#include "foundation/text.h"
#include "gitchangeset.h"
#include "gitconcurrententryloader.h"
#include "gitpatchsplitter.h"
#include "gituntrackedpatches.h"

#include <QSet>

namespace {

// Beyond this many bytes of paths the command line could become too long for the system, so the
// diff covers the whole scope instead (which only makes more files fall back).
constexpr qsizetype maxPathspecBytes = 128 * 1024;

// Git's raw format prints only zeros for a side that does not exist or that it has not hashed, so
// there is no object to ask for. Comparing the count with the size works for any id length.
bool isZeroId(const QByteArray &id)
{
    return id.isEmpty() || id.count('0') == id.size();
}

// Regular file, executable file and symbolic link: the modes whose id names a blob. A submodule's
// mode, 160000, names a commit and is refused.
bool isStoredFileMode(const QByteArray &mode)
{
    return mode == "100644" || mode == "100755" || mode == "120000";
}

// Stored objects by id, from one `git cat-file --batch`; an object that is missing, no blob or no
// acceptable text is absent.
QHash<QByteArray, std::optional<QString>> readObjects(const QList<QByteArray> &ids,
                                                      const QString &repositoryRoot)
{
    QHash<QByteArray, std::optional<QString>> texts;
    if (ids.isEmpty())
        return texts;
    QByteArray input;
    for (const QByteArray &id : ids)
        input += id + '\n';

    // "{id} blob {size}\n{content}\n" or "{id} missing\n", in the order asked.
    CatFileBatchReader reader(
        [&](CatFileBatchReader::Object &&object) {
            const QByteArray id = object.header.left(object.header.indexOf(' '));
            texts.insert(id, object.type == "blob" && object.content
                                     && GitChangeSet::isAcceptableShowOutput(*object.content)
                                 ? std::optional<QString>(Text::decode(*object.content))
                                 : std::nullopt);
        },
        GitChangeSet::maxHighlightableFileSize);
    ProcessRunner::Options options;
    options.input = input;
    options.outputSink = [&](const char *data, qsizetype size) { reader.feed(data, size); };
    GitChangeSet::runGitBytes({"cat-file", "--batch"}, repositoryRoot, options);
    return texts;
}

// The stored texts a diff's records name, as loadTexts will ask for them: old texts, and new
// ones where they are stored (`withDestinations`); each object once, in the records' order.
QList<QByteArray> recordObjectIds(const QList<GitPatchSplitter::Record> &records, bool withDestinations)
{
    QList<QByteArray> ids;
    QSet<QByteArray> seen;
    const auto add = [&](const QByteArray &id, const QByteArray &mode) {
        if (!isZeroId(id) && isStoredFileMode(mode) && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    for (const GitPatchSplitter::Record &record : records) {
        add(record.sourceId, record.sourceMode);
        if (withDestinations)
            add(record.destinationId, record.destinationMode);
    }
    return ids;
}

// The first of the objects whose texts may be shown, in order, while their sizes stay within
// `budget` bytes: `git cat-file --batch-check` tells the sizes without reading the contents.
QList<QByteArray> objectsWithin(const QList<QByteArray> &ids, qint64 budget, const QString &repositoryRoot)
{
    if (ids.isEmpty() || budget <= 0)
        return {};
    QByteArray input;
    for (const QByteArray &id : ids)
        input += id + '\n';
    ProcessRunner::Options options;
    options.input = input;
    const std::optional<GitChangeSet::GitCommandResult> run =
        GitChangeSet::runGitBytes({"cat-file", "--batch-check"}, repositoryRoot, options);
    if (!run || run->exitCode != 0)
        return {};
    // "{id} blob {size}" or "{id} missing", one line per object asked for.
    QList<QByteArray> chosen;
    qint64 total = 0;
    for (const QByteArray &line : run->stdout_.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3 || fields.at(1) != "blob")
            continue;
        const qint64 size = fields.at(2).toLongLong();
        if (size > GitChangeSet::maxHighlightableFileSize)
            continue; // never kept as text
        if (total + size > budget)
            break;
        total += size;
        chosen.append(fields.at(0));
    }
    return chosen;
}

} // namespace

GitBatchedEntryLoader::GitBatchedEntryLoader(GitChangeContext context, std::optional<QString> diffBase,
                                             int workers, qint64 readAheadBytes)
    : m_context(std::move(context))
    , m_diffBase(std::move(diffBase))
    , m_workers(workers > 0 ? workers : GitConcurrentEntryLoader::defaultWorkerCount())
    , m_readAheadBytes(readAheadBytes)
{
}

void GitBatchedEntryLoader::loadTrackedPatches(const QList<GitChangedFile> &files,
                                               const QList<qsizetype> &indexes,
                                               QList<std::optional<GitDiffLoadResult>> &results)
{
    QList<QByteArray> arguments = GitChangeSet::trackedDiffArguments(
        m_context, m_diffBase, {"--patch-with-raw", "-z", "--no-abbrev", "--submodule=short"});
    arguments << "--";
    QSet<QByteArray> named;
    qsizetype pathspecBytes = 0;
    for (const qsizetype index : indexes) {
        for (const QByteArray &path : GitChangeSet::diffPaths(files.at(index))) {
            if (!named.contains(path)) {
                named.insert(path);
                arguments << GitChangeSet::literalPathspec(path);
                pathspecBytes += path.size() + 16;
            }
        }
    }
    if (pathspecBytes > maxPathspecBytes)
        arguments.resize(arguments.indexOf("--") + 1);

    GitPatchSplitter splitter(GitChangeSet::maxPatchSize + 1);
    splitter.setSectionsOptional(m_context.ignoresWhitespace);
    // Git writes every raw record, which names the stored texts, before the first patch, and the
    // patches take most of its time: the texts are read meanwhile instead of after it.
    std::optional<ParallelTask<QHash<QByteArray, std::optional<QString>>>> readAhead;
    const bool storedNewTexts = m_context.scope.kind == GitDiffScope::Kind::commit;
    ProcessRunner::Options options;
    options.outputSink = [&](const char *data, qsizetype size) {
        splitter.feed(data, size);
        if (!readAhead && splitter.hasAllRecords() && m_readAheadBytes > 0) {
            readAhead.emplace([this, ids = recordObjectIds(splitter.records(), storedNewTexts)] {
                return readObjects(objectsWithin(ids, m_readAheadBytes, m_context.repositoryRootURL),
                                   m_context.repositoryRootURL);
            });
        }
    };
    const std::optional<GitChangeSet::GitCommandResult> run =
        GitChangeSet::runGitBytes(arguments, m_context.repositoryRootURL, options);
    m_readAhead = readAhead ? readAhead->get() : QHash<QByteArray, std::optional<QString>>();
    if (!run || run->exitCode != 0 || !splitter.finish())
        return;
    // When git gave up pairing renames (too many files), a file's own diff may still pair its two
    // paths; only files with one path are then certain to match.
    const bool renamesSkipped = run->stderr_.contains("rename");

    QHash<QByteArray, QList<qsizetype>> recordsOfPath;
    const QList<GitPatchSplitter::Record> &records = splitter.records();
    for (qsizetype r = 0; r < records.size(); ++r) {
        recordsOfPath[records.at(r).sourcePath].append(r);
        if (records.at(r).destinationPath != records.at(r).sourcePath)
            recordsOfPath[records.at(r).destinationPath].append(r);
    }

    // A record's sections go into the patch of the file at its destination; once every file of
    // that path has taken them, they are freed, so that the review's patches are not held twice.
    QHash<QByteArray, int> filesOfPath;
    for (const qsizetype index : indexes)
        ++filesOfPath[GitChangeSet::diffPaths(files.at(index)).first()];

    for (const qsizetype index : indexes) {
        const GitChangedFile &file = files.at(index);
        const QList<QByteArray> paths = GitChangeSet::diffPaths(file);
        const bool lastOfPath = --filesOfPath[paths.first()] == 0;
        if (renamesSkipped && paths.size() > 1)
            continue;
        QList<qsizetype> own;
        for (const QByteArray &path : paths)
            own += recordsOfPath.value(path);
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        // The file's own diff sees only its own paths: the batch must have paired them the same
        // way, with nothing from outside, and submodules print differently with their own options.
        // A copy is its own diff's pairing with its source, which the batch does not look for.
        bool same = true;
        bool pairedCopy = false;
        for (const qsizetype r : own) {
            const GitPatchSplitter::Record &record = records.at(r);
            same = same && paths.contains(record.sourcePath) && paths.contains(record.destinationPath)
                   && !record.isGitlink() && record.status != 'U';
            pairedCopy = pairedCopy || (record.status == 'C' && record.destinationPath == paths.first());
        }
        if (!same || (file.status.kind == GitFileStatus::Kind::copied && !pairedCopy))
            continue;

        GitChangeSet::GitCommandResult patch;
        Sources sources;
        sources.newText.kind = m_context.scope.kind == GitDiffScope::Kind::commit
                                   ? TextSource::Kind::ownCommand
                                   : TextSource::Kind::workTree;
        const QByteArray oldPath = paths.last();
        for (const qsizetype r : own) {
            const GitPatchSplitter::Record &record = records.at(r);
            // Only what ends at the file's path is its patch, as in its own diff: not the former
            // path's deletion that git left unpaired, nor a copy source's own edits.
            if (record.destinationPath == paths.first())
                splitter.appendPatch(record, patch.stdout_, patch.stdoutSize, GitChangeSet::maxPatchSize);
            if (record.sourcePath == oldPath) {
                const bool stored = !isZeroId(record.sourceId) && isStoredFileMode(record.sourceMode);
                sources.oldText = stored ? TextSource{TextSource::Kind::object, record.sourceId, {}}
                                         : TextSource{TextSource::Kind::none, {}, {}};
            }
            if (record.destinationPath == paths.first()
                && m_context.scope.kind == GitDiffScope::Kind::commit) {
                const bool stored =
                    !isZeroId(record.destinationId) && isStoredFileMode(record.destinationMode);
                sources.newText = stored ? TextSource{TextSource::Kind::object, record.destinationId, {}}
                                         : TextSource{TextSource::Kind::none, {}, {}};
            }
        }
        if (lastOfPath) {
            for (const qsizetype r : own) {
                if (records.at(r).destinationPath == paths.first())
                    splitter.releaseSections(records.at(r));
            }
        }
        results[index] = GitChangeSet::diffResult(file, patch, false);
        m_sources.insert(paths.first(), sources);
    }
}

QList<GitDiffLoadResult> GitBatchedEntryLoader::loadPatches(const QList<GitChangedFile> &files)
{
    QList<std::optional<GitDiffLoadResult>> results(files.size());
    QList<qsizetype> tracked;
    QList<qsizetype> untracked;
    for (qsizetype index = 0; index < files.size(); ++index)
        (files.at(index).status.kind == GitFileStatus::Kind::untracked ? untracked : tracked).append(index);

    // The untracked files' processes run while the tracked files' diff does.
    QList<GitChangedFile> untrackedFiles;
    for (const qsizetype index : untracked)
        untrackedFiles.append(files.at(index));
    ParallelTask untrackedLoad([&] {
        return untrackedFiles.isEmpty() ? QList<GitUntrackedPatches::Patch>()
                                        : GitUntrackedPatches::load(untrackedFiles, m_context, m_workers);
    });
    if (!tracked.isEmpty())
        loadTrackedPatches(files, tracked, results);
    const QList<GitUntrackedPatches::Patch> untrackedPatches = untrackedLoad.get();
    for (qsizetype i = 0; i < untracked.size(); ++i) {
        GitUntrackedPatches::Patch patch = untrackedPatches.value(i);
        results[untracked.at(i)] = patch.result;
        if (patch.generated)
            m_generated.insert(files.at(untracked.at(i)).repositoryPathBytes(), *patch.generated);
        if (!patch.result)
            continue;
        // The text of the bytes the patch was made from, when it was; the same file again otherwise.
        const TextSource newText = patch.source
                                       ? TextSource{TextSource::Kind::read, {}, std::move(*patch.source)}
                                       : TextSource{TextSource::Kind::workTree, {}, {}};
        m_sources.insert(files.at(untracked.at(i)).repositoryPathBytes(),
                         Sources{{TextSource::Kind::none, {}, {}}, newText});
    }

    QList<qsizetype> ownCommand;
    for (qsizetype index = 0; index < files.size(); ++index) {
        if (!results.at(index))
            ownCommand.append(index);
    }
    m_ownCommands += int(ownCommand.size());
    const QList<GitDiffLoadResult> own =
        runIndexedJobs<GitDiffLoadResult>(ownCommand.size(), m_workers, [&](qsizetype i) {
            return GitChangeSet::loadDiff(files.at(ownCommand.at(i)), m_context, m_diffBase);
        });

    QList<GitDiffLoadResult> patches;
    patches.reserve(files.size());
    qsizetype nextOwn = 0;
    for (qsizetype index = 0; index < files.size(); ++index)
        patches.append(results.at(index) ? *results.at(index) : own.at(nextOwn++));
    return patches;
}

QSet<QByteArray> GitBatchedEntryLoader::generatedPaths(const QList<GitChangedFile> &files,
                                                       const QString &repositoryRoot)
{
    QSet<QByteArray> generated;
    QList<GitChangedFile> unknown;
    for (const GitChangedFile &file : files) {
        const auto known = m_generated.constFind(file.repositoryPathBytes());
        if (known == m_generated.cend())
            unknown.append(file);
        else if (*known)
            generated.insert(known.key());
    }
    return generated.unite(GitChangeSet::generatedPaths(unknown, repositoryRoot));
}

QList<GitEntryLoader::Texts> GitBatchedEntryLoader::loadTexts(const QList<GitChangedFile> &files)
{
    // Where each text comes from, by the same rules as the file's own commands.
    QList<Sources> sources;
    QList<QByteArray> objectIds;
    QSet<QByteArray> asked;
    for (const GitChangedFile &file : files) {
        Sources source = m_sources.value(file.repositoryPathBytes());
        if (file.status.kind == GitFileStatus::Kind::untracked)
            source.oldText = TextSource{TextSource::Kind::none, {}, {}};
        if (file.status.kind == GitFileStatus::Kind::deleted)
            source.newText = TextSource{TextSource::Kind::none, {}, {}};
        for (const TextSource *text : {&source.oldText, &source.newText}) {
            if (text->kind == TextSource::Kind::object && !asked.contains(text->objectId)
                && !m_readAhead.contains(text->objectId)) {
                asked.insert(text->objectId);
                objectIds.append(text->objectId);
            }
        }
        sources.append(source);
    }
    // The stored objects are read while the work-tree files are.
    ParallelTask objectRead([&] { return readObjects(objectIds, m_context.repositoryRootURL); });
    QList<qsizetype> workTreeFiles;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const TextSource::Kind kind = sources.at(index).newText.kind;
        if (kind == TextSource::Kind::workTree || kind == TextSource::Kind::read)
            workTreeFiles.append(index);
    }
    const QList<std::optional<QString>> workTreeTexts =
        runIndexedJobs<std::optional<QString>>(workTreeFiles.size(), m_workers, [&](qsizetype i) {
            const TextSource &source = sources.at(workTreeFiles.at(i)).newText;
            return source.kind == TextSource::Kind::read
                       ? GitChangeSet::workTreeText(source.entry)
                       : GitChangeSet::workTreeText(files.at(workTreeFiles.at(i)), m_context);
        });
    QHash<QByteArray, std::optional<QString>> objects = objectRead.get();
    // What was read ahead and not asked for again (files past the document's budget) goes here.
    objects.insert(std::exchange(m_readAhead, {}));

    QList<std::pair<qsizetype, bool>> ownCommand; // file index, old (true) or new text
    QList<Texts> texts(files.size());
    for (qsizetype index = 0; index < files.size(); ++index) {
        const Sources &source = sources.at(index);
        for (const bool old : {true, false}) {
            const TextSource &text = old ? source.oldText : source.newText;
            std::optional<QString> &target = old ? texts[index].oldText : texts[index].newText;
            switch (text.kind) {
            case TextSource::Kind::none:
                break;
            case TextSource::Kind::object: {
                const auto found = objects.constFind(text.objectId);
                if (found != objects.constEnd())
                    target = *found;
                else
                    ownCommand.append({index, old}); // the batch did not answer for it
                break;
            }
            case TextSource::Kind::workTree: // read above
            case TextSource::Kind::read:
                break;
            case TextSource::Kind::ownCommand:
                ownCommand.append({index, old});
                break;
            }
        }
    }
    for (qsizetype i = 0; i < workTreeFiles.size(); ++i)
        texts[workTreeFiles.at(i)].newText = workTreeTexts.at(i);
    m_ownCommands += int(ownCommand.size());
    const QList<std::optional<QString>> own =
        runIndexedJobs<std::optional<QString>>(ownCommand.size(), m_workers, [&](qsizetype i) {
            const GitChangedFile &file = files.at(ownCommand.at(i).first);
            return ownCommand.at(i).second ? GitChangeSet::baseFileText(file, m_diffBase, m_context)
                                           : GitChangeSet::newFileText(file, m_context);
        });
    for (qsizetype i = 0; i < ownCommand.size(); ++i) {
        Texts &target = texts[ownCommand.at(i).first];
        (ownCommand.at(i).second ? target.oldText : target.newText) = own.at(i);
    }
    return texts;
}
